// A metrics server's JSON answers, whatever they hold: read as the answer to a machine's
// query, to the series question and to the fleet query. No crash; every refusal one line
// without control characters; the drives' texts and the fleet's lines clean; a figure taken
// only when it is exact.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/machine/prometheus_machine.h"
#include "platform/machine/prometheus_query.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

__extension__ typedef unsigned __int128 Wide;

bool clean(std::string_view text, bool lines = false) {
  for (const char c : text) {
    if (lines && c == '\n') continue;
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace volsum::machine;
  // The first byte chooses the HTTP status: the answers of the API come with 200, 400, 422
  // and 503.
  static constexpr long kStatus[] = {200, 400, 422, 503, 404, 204};
  FetchAnswer answer;
  answer.ok = true;
  answer.status = size > 0 ? kStatus[data[0] % 6] : 200;
  answer.contentType = "application/json";
  if (size > 0) answer.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);

  for (const bool series : {false, true}) {
    const QueryAnswer read = readQueryAnswer(answer, series);
    check(read.ok != !read.refusal.empty());
    check(clean(read.refusal));
    for (const std::string& warning : read.warnings) check(clean(warning));
    if (read.ok) check(answer.status >= 200 && answer.status <= 299);
  }

  const PrometheusUrl url = parsePrometheusUrl("prometheus+http://prom:9090/?instance=web1:9100");
  DeviceNumbers devices;
  const PrometheusRead read = readPrometheusAnswer(url, answer, {}, devices);
  check(read.volumes.has_value() == read.refusal.empty());
  check(clean(read.refusal));
  if (read.volumes) {
    std::set<char> letters;
    for (const HostDrive& volume : *read.volumes) {
      const Drive& d = volume.drive;
      if (d.letter != 0)
        check(letters.insert(d.letter).second && d.letter >= 'C' && d.letter <= 'Z');
      check(clean(d.mountPoint) && clean(d.source) && clean(d.data) && clean(d.fs));
      if (!volume.allocation.fault) {
        const Geometry& g = volume.allocation.geometry;
        const Wide unit = Wide{g.bytesPerSector} * g.sectorsPerUnit;
        check(unit * g.unitsTotal <= Wide{kMaxExactMetric});
        check(g.unitsFree <= g.unitsTotal);
      }
    }
    check(clean(read.leftOut, true));
  }
  check(clean(absenceRefusal(url, answer)));

  const FleetRead fleet = readFleetAnswer(url, answer);
  check(fleet.ok != !fleet.refusal.empty());
  check(clean(fleet.refusal));
  const std::string text = fleetText(fleet.machines);
  check(clean(text, true));
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  check(lines == fleet.machines.size());
  for (const FleetMachine& machine : fleet.machines) check(machine.volumes > 0);
  return 0;
}
