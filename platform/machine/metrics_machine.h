#pragma once
// Another machine's drives, from the metrics its node exporter serves
// (VOLSUM_MACHINE=http://server:9100/metrics): every mounted file system it reports, given
// letters and kinds by the same rules as the host's mounts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/host_machine.h"
#include "platform/machine/http_fetch.h"
#include "platform/machine/machine.h"
#include "platform/machine/metrics_text.h"

namespace volsum::machine {

/// The largest metrics answer taken; a server's whole answer is far smaller.
inline constexpr std::size_t kMaxMetricsBytes = std::size_t{16} * 1024 * 1024;

/// The volumes a metrics answer describes, in letter order, those beyond Z: last (letter 0).
/// One mount per series of node_filesystem_size_bytes, _avail_bytes and _device_error (labels
/// device, fstype, mountpoint); letters and kinds as for the host (HostMachine): "/" is C:,
/// pseudo and memory types get none, one letter per device, network types in the network
/// section with the device as the remote name. Capacity from size_bytes, free space from
/// avail_bytes; labels blank and serials 0. Not ready: device_error other than 0, a size
/// missing, a size that is not a whole number of at most 2^53 (negative, NaN, ±Inf, a
/// fraction, larger), free space above capacity, or one series given twice.
/// before: the volumes of the last reading, whose letters stay while they stay mounted (as on
/// the host); deviceIds: the number each device text stands for, kept across readings.
std::vector<HostDrive> volumesFromMetrics(const std::vector<MetricSample>& samples,
                                          const std::vector<HostDrive>& before,
                                          std::map<std::string, std::uint32_t>& deviceIds);

/// What one fetch gave: the volumes, or the one line that refuses the answer
/// ("machine http://server:9100/metrics: line 12: not a number").
struct MetricsRead {
  std::optional<std::vector<HostDrive>> volumes;
  std::string refusal;
};
MetricsRead readMetricsAnswer(const std::string& url, const FetchAnswer& answer,
                              const std::vector<HostDrive>& before,
                              std::map<std::string, std::uint32_t>& deviceIds);

/// A Machine over a metrics URL. Each refresh asks the server again, within the deadline; an
/// answer that is refused keeps the last good volumes, and lastRefusal() says why.
class MetricsMachine final : public Machine {
 public:
  using Fetch = std::function<FetchAnswer(const std::string& url)>;
  /// Asks url once (by fetch; the default is the HTTP helper with VOLSUM_DEADLINE_MS). On
  /// refusal returns nullptr and sets refusal to the one line to report.
  static std::unique_ptr<MetricsMachine> load(const std::string& url, std::string& refusal,
                                              Fetch fetch = {});

  void refresh() override;
  const MachineInfo& info() const override { return info_; }
  const Drive* drive(char letter) const override;
  AllocationAnswer allocation(char letter) override;
  /// "Machine: server:9100", then a line per volume as drivemap shows this host's.
  std::vector<std::string> mapLines() const override;
  std::string mapCommand() const override { return "drivemap"; }
  int refusals() const override { return refusals_; }
  std::string lastRefusal() const override { return lastRefusal_; }
  std::string refusedSource() const override { return "answer"; }

  /// Every volume in letter order, those beyond Z: last (letter 0): for drivemap.
  const std::vector<HostDrive>& volumes() const { return volumes_; }
  /// "server:9100": the machine as the desktop line and drivemap name it.
  const std::string& name() const { return name_; }

 private:
  MetricsMachine(std::string url, Fetch fetch, std::vector<HostDrive> volumes,
                 std::map<std::string, std::uint32_t> deviceIds);

  std::string url_;
  std::string name_;
  Fetch fetch_;
  MachineInfo info_;
  std::vector<HostDrive> volumes_;
  std::map<std::string, std::uint32_t> deviceIds_;
  bool fresh_ = true;  ///< volumes_ were read by load(): the first survey needs no second read
  std::string lastRefusal_;
  int refusals_ = 0;
};

/// The machine's facts: what a remote Linux machine's file systems answer, as the host's do.
MachineInfo metricsMachineInfo(const std::string& url);

}  // namespace volsum::machine
