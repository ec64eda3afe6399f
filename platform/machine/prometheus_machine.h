#pragma once
// A machine of a metrics server's fleet (VOLSUM_MACHINE=prometheus+http://prom:9090/?instance=
// web1:9100): the server's latest samples of the machine's file-system series, one query a
// Refresh, mapped to drives by the same rules as a node exporter's own page
// (volumesFromMetrics). And the fleet itself: which machines the server has file-system series
// of, for drivemap.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/host_machine.h"
#include "platform/machine/http_fetch.h"
#include "platform/machine/machine.h"
#include "platform/machine/metrics_machine.h"
#include "platform/machine/prometheus_query.h"

namespace volsum::machine {

/// What one answer of the server gave: the volumes, or the one line refusing them.
struct PrometheusRead {
  std::optional<std::vector<HostDrive>> volumes;  ///< the lettered ones
  std::vector<HostVolume> unlettered;             ///< those beyond Z:, undescribed
  std::string leftOut;                            ///< see volumesFromMetrics
  std::string refusal;
  /// Seconds from the machine's last scrape to the server's answer; negative when the
  /// answer gives no scrape time.
  double age = -1;
  /// The answer holds nothing of the machine: the series API tells whether the server knows
  /// it (absenceRefusal gives the line then).
  bool absent = false;
};

/// "machine web1:9100 at prometheus+http://prom:9090/: ": how every refusal of the machine
/// begins.
std::string prometheusRefusalHead(const PrometheusUrl& url);

/// Reads the answer to machineQuery: the file-system series become the same records as a
/// node exporter's page gives (names, labels in its escapes, exact values) and go through
/// volumesFromMetrics. Refused: an answer the query API does not give (readQueryAnswer), a
/// machine scraped by several jobs when the URL names none, a last scrape that failed (up is
/// 0), a machine scraped without file-system series.
PrometheusRead readPrometheusAnswer(const PrometheusUrl& url, const FetchAnswer& answer,
                                    const std::vector<HostDrive>& before, DeviceNumbers& devices);
/// The line refusing a machine of which the query found nothing, from the series API's
/// answer (seriesUrl): the server holds up series of it, but none within its staleness
/// window; or it knows no such machine.
std::string absenceRefusal(const PrometheusUrl& url, const FetchAnswer& seriesAnswer);

/// A Machine over a prometheus+http(s) URL naming an instance. Each refresh asks the server
/// again (one query; a second only to say why the machine is absent), within the deadline and
/// the size limit of the exporter source; a refused answer keeps the last good volumes.
class PrometheusMachine final : public Machine {
 public:
  using Fetch = std::function<FetchAnswer(const std::string& url)>;
  using Clock = std::chrono::steady_clock;
  /// Asks the server once (by fetch; the default is the HTTP helper with VOLSUM_DEADLINE_MS).
  /// On refusal returns nullptr and sets refusal to the one line to report.
  static std::unique_ptr<PrometheusMachine> load(const std::string& url, std::string& refusal,
                                                 Fetch fetch = {});

  void refresh() override;
  const MachineInfo& info() const override { return info_; }
  const Drive* drive(char letter) const override;
  AllocationAnswer allocation(char letter) override;
  /// "Machine: web1:9100, scraped 12 s ago", then a line per volume as drivemap shows them.
  std::vector<std::string> mapLines() const override;
  std::string mapCommand() const override { return "drivemap"; }
  int refusals() const override { return volumes_.refusals(); }
  std::string lastRefusal() const override { return volumes_.lastRefusal(); }
  std::string refusedSource() const override { return "answer"; }
  std::string displayName() const override { return displayNameAt(Clock::now()); }
  /// The machine's instance, as the title names it.
  std::string otherMachine() const override { return name_; }

  /// "web1:9100, scraped 12 s ago": the age of the last good figures at now (the server's
  /// age of them plus the time since they were fetched); "web1:9100" when the server gave no
  /// scrape time.
  std::string displayNameAt(Clock::time_point now) const;
  /// Every volume in letter order, those beyond Z: last (letter 0): for drivemap.
  const std::vector<HostDrive>& volumes() const;
  const std::string& leftOut() const { return volumes_.leftOut(); }
  /// "web1:9100": the machine as drivemap names it.
  const std::string& name() const { return name_; }

 private:
  PrometheusMachine(PrometheusUrl url, Fetch fetch, PrometheusRead read, DeviceNumbers devices,
                    Clock::time_point fetched);
  /// One query (and the series question when the machine is absent).
  static PrometheusRead ask(const PrometheusUrl& url, const Fetch& fetch,
                            const std::vector<HostDrive>& before, DeviceNumbers& devices);

  PrometheusUrl url_;
  std::string name_;
  Fetch fetch_;
  MachineInfo info_;
  RemoteVolumes volumes_;
  DeviceNumbers devices_;
  double age_ = -1;            ///< the server's age of the figures when they were fetched
  Clock::time_point fetched_;  ///< when they were
};

/// One machine of the fleet: an instance and job with file-system series.
struct FleetMachine {
  std::string instance;
  std::string job;
  std::uint64_t volumes = 0;  ///< file systems: size series within the last five minutes
  std::optional<bool> up;     ///< the last scrape worked; none: not scraped lately
  double age = -1;            ///< seconds since the last scrape; negative when unknown
};
struct FleetRead {
  bool ok = false;
  std::vector<FleetMachine> machines;  ///< by instance, then job
  std::string refusal;                 ///< !ok: the one line
};
/// Reads the answer to fleetQuery: the machines with file-system series.
FleetRead readFleetAnswer(const PrometheusUrl& url, const FetchAnswer& answer);
/// Asks the server for its fleet (one query), by fetch or the HTTP helper.
FleetRead askFleet(const PrometheusUrl& url, const PrometheusMachine::Fetch& fetch = {});
/// One line a machine: "web1:9100  node  3 file systems  scraped 12 s ago" (or "last scrape
/// failed 12 s ago", "not scraped lately"): every file system the server has series of, those
/// that get no letter (memory file systems) too. Code-page text without control characters.
std::string fleetText(const std::vector<FleetMachine>& machines);

/// A time or value of the server's answer as a number: what std::from_chars reads in its
/// general form (no blank, plus sign or 0x; inf and nan in any case), correctly rounded and
/// with a point for the decimal point whatever the user's locale; nullopt when the text is no
/// such number or out of the range of a double. Read by the C library (the C++ library's own
/// reader would load the maths library at every start for its rounding-mode calls).
std::optional<double> answerNumber(std::string_view text);

}  // namespace volsum::machine
