// The metrics parser over arbitrary text, then the mapping of whatever it read to drives: no
// crash, every figure taken exactly or not at all (and then as the C library reads the same
// text), and the drives' texts clean.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine/metrics_machine.h"
#include "platform/machine/metrics_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

__extension__ typedef unsigned __int128 Wide;

bool clean(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A value taken exactly is what the C library reads from the same text: the same number.
  const std::string first(text.substr(0, std::min<std::size_t>(text.find('\n'), 64)));
  if (const auto value = volsum::machine::parseMetricValue(first); value && value->exact) {
    check(first.find('\0') == std::string::npos);
    check(std::strtod(first.c_str(), nullptr) == static_cast<double>(*value->exact));
  }
  const volsum::machine::MetricsParse all = volsum::machine::parseMetricsText(text);
  const volsum::machine::MetricsParse kept =
      volsum::machine::parseMetricsText(text, "node_filesystem_");
  // Keeping fewer samples changes nothing else.
  check(all.errorLine == kept.errorLine && all.error == kept.error);
  check(all.errorLine == 0 || (!all.error.empty() && all.samples.empty()));
  std::size_t keptCount = 0;
  for (const volsum::machine::MetricSample& sample : all.samples) {
    if (sample.name.substr(0, 16) == "node_filesystem_") ++keptCount;
  }
  check(kept.samples.size() == keptCount);
  // A sample written again as the format also allows, with no blank before the value and
  // its labels as they were written, reads back with the same labels; the labels are
  // distinct, and what their values unescape to is UTF-8.
  for (const volsum::machine::MetricSample& sample : all.samples) {
    const std::string again = std::string(sample.name) + "{" + std::string(sample.labels) + "}1\n";
    const volsum::machine::MetricsParse reread = volsum::machine::parseMetricsText(again);
    check(reread.errorLine == 0 && reread.samples.size() == 1);
    check(reread.samples[0].name == sample.name && reread.samples[0].value.exact == 1u);
    std::vector<std::pair<std::string_view, std::string_view>> labels;
    volsum::machine::forEachLabel(sample.labels, [&](std::string_view name, std::string_view raw) {
      labels.emplace_back(name, raw);
      return false;
    });
    std::vector<std::pair<std::string_view, std::string_view>> rereadLabels;
    volsum::machine::forEachLabel(reread.samples[0].labels,
                                  [&](std::string_view name, std::string_view raw) {
                                    rereadLabels.emplace_back(name, raw);
                                    return false;
                                  });
    check(labels == rereadLabels);
    std::set<std::string_view> names;
    for (const auto& [name, raw] : labels) {
      check(!name.empty() && names.insert(name).second && name != "__name__");
      const std::string value = sample.label(name);
      check(value == volsum::machine::unescapeLabelValue(raw));
      check(value.size() <= raw.size());
    }
  }
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  std::size_t last = 0;
  for (const volsum::machine::MetricSample& sample : all.samples) {
    check(sample.line >= 1 && sample.line <= lines && sample.line > last);
    last = sample.line;
    check(!sample.name.empty());
    if (sample.value.exact) check(*sample.value.exact <= volsum::machine::kMaxExactMetric);
  }

  // Read in parts (cut where the text's own bytes say, each part gone once read), the text
  // gives what it gives whole: the fault at its line, or the same samples of the mapped series.
  {
    const std::vector<std::string_view>& mapped = volsum::machine::mappedSeries();
    const volsum::machine::MetricsParse whole = volsum::machine::parseMetricsText(text, mapped);
    std::vector<std::pair<std::string, std::string>> shown;
    std::vector<std::size_t> shownLines;
    volsum::machine::MetricsPartReader reader(
        mapped, [&](std::size_t which, const volsum::machine::MetricSample& sample) {
          check(which < mapped.size() && mapped[which] == sample.name);
          shown.emplace_back(std::string(sample.name), std::string(sample.labels));
          shownLines.push_back(sample.line);
        });
    std::size_t at = 0;
    for (std::size_t k = 0; at < text.size(); ++k) {
      const std::size_t step = 1 + static_cast<unsigned char>(text[(k * 7) % text.size()]) % 97;
      std::string part(text.substr(at, step));
      reader.feed(part);
      part.assign(part.size(), '\xff');
      at += step;
    }
    const volsum::machine::MetricsParse parts = reader.finish();
    check(parts.errorLine == whole.errorLine && parts.error == whole.error);
    if (whole.errorLine == 0) {
      check(shown.size() == whole.samples.size());
      for (std::size_t i = 0; i < shown.size(); ++i) {
        check(shown[i].first == whole.samples[i].name &&
              shown[i].second == whole.samples[i].labels && shownLines[i] == whole.samples[i].line);
      }
    }
  }

  volsum::machine::DeviceNumbers ids;
  const auto volumes = volsum::machine::volumesFromMetrics(kept.samples, {}, ids);
  std::set<char> letters;
  for (const volsum::machine::HostDrive& volume : volumes) {
    const volsum::machine::Drive& d = volume.drive;
    if (d.letter != 0) check(letters.insert(d.letter).second && d.letter >= 'C' && d.letter <= 'Z');
    check(clean(d.mountPoint) && clean(d.source) && clean(d.data) && clean(d.fs));
    check(d.label.empty() && d.serial == 0);
    if (!volume.allocation.fault) {
      const volsum::machine::Geometry& g = volume.allocation.geometry;
      const Wide unit = Wide{g.bytesPerSector} * g.sectorsPerUnit;
      check(unit * g.unitsTotal <= Wide{volsum::machine::kMaxExactMetric});
      check(g.unitsFree <= g.unitsTotal);
    }
  }
  // A second reading with the first as before keeps every letter.
  const auto again = volsum::machine::volumesFromMetrics(kept.samples, volumes, ids);
  check(again.size() == volumes.size());
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    check(again[i].drive.letter == volumes[i].drive.letter && again[i].path == volumes[i].path);
  }
  return 0;
}
