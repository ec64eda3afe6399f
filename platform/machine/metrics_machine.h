#pragma once
// Another machine's drives, from the metrics its node exporter serves
// (VOLSUM_MACHINE=http://server:9100/metrics): every mounted file system it reports, given
// letters and kinds by the same rules as the host's mounts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/machine/drivemap.h"
#include "platform/machine/host_machine.h"
#include "platform/machine/http_fetch.h"
#include "platform/machine/machine.h"
#include "platform/machine/metrics_text.h"

namespace volsum::machine {

/// The largest metrics answer taken; a server's whole answer is far smaller.
inline constexpr std::size_t kMaxMetricsBytes = std::size_t{16} * 1024 * 1024;

/// The number each device text of the last answer stands for (as the minor number of its
/// mounts: the letter rules tell devices apart by number). A device keeps its number from one
/// answer to the next while it is in them; a new one takes a number not given before. Only the
/// devices of the last answer are kept.
struct DeviceNumbers {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> numbers;
  std::uint32_t last = 0;  ///< the number given last
  bool wrapped = false;    ///< every number has been given once: those held are passed over
};

/// The volumes a metrics answer describes, in letter order, those beyond Z: last (letter 0).
/// One mount per series of node_filesystem_size_bytes, _avail_bytes and _device_error (labels
/// device, fstype, mountpoint); letters and kinds as for the host (HostMachine): "/" is C:,
/// pseudo and memory types get none, one letter per device, network types in the network
/// section with the device as the remote name. Capacity from size_bytes, free space from
/// avail_bytes; labels blank and serials 0. Not ready: device_error other than 0, a size
/// missing, a size that is not a whole number of at most 2^53 (negative, NaN, ±Inf, a
/// fraction, larger), free space above capacity, or one series given twice.
/// before: the volumes of the last reading, whose letters stay while they stay mounted (as on
/// the host); devices: the numbers of the last reading's devices, made those of this one.
/// leftOut, when given: drivemap's lines for the mounts left out of the letters although they
/// are no pseudo file systems (see leftOutText), "" when there are none.
/// unlettered, when given: the volumes beyond Z: go there as they are, undescribed, and the
/// answer holds the lettered ones alone (describeVolume makes the rest when they are shown).
/// leftOutList, when given: the mounts of leftOut, one each (leftOutMounts).
std::vector<HostDrive> volumesFromMetrics(const std::vector<MetricSample>& samples,
                                          const std::vector<HostDrive>& before,
                                          DeviceNumbers& devices, std::string* leftOut = nullptr,
                                          std::vector<HostVolume>* unlettered = nullptr,
                                          std::vector<LeftOutMount>* leftOutList = nullptr);

/// The series names the mapping reads; a reading keeps no others.
const std::vector<std::string_view>& mappedSeries();

/// What one fetch gave: the volumes, or the one line that refuses the answer
/// ("machine http://server:9100/metrics: line 12: not a number").
struct MetricsRead {
  std::optional<std::vector<HostDrive>> volumes;  ///< the lettered ones
  std::vector<HostVolume> unlettered;             ///< those beyond Z:, undescribed
  std::string leftOut;                            ///< see volumesFromMetrics
  std::vector<LeftOutMount> leftOutMounts;        ///< the same mounts, one each
  std::string refusal;
};
/// parsed, when given: the body as read already (parseMetricsText over mappedSeries()).
MetricsRead readMetricsAnswer(const std::string& url, const FetchAnswer& answer,
                              const std::vector<HostDrive>& before, DeviceNumbers& devices,
                              const MetricsParse* parsed = nullptr);

/// A Machine over a metrics URL. Each refresh asks the server again, within the deadline; an
/// The volumes of another machine as its last good answer maps them: the lettered ones in
/// letter order, and those beyond Z: (described only when first shown: most programs never
/// show them), with drivemap's lines of the mounts left out; and the answers refused since.
/// Each remote source keeps one.
class RemoteVolumes {
 public:
  RemoteVolumes() = default;
  RemoteVolumes(std::vector<HostDrive> lettered, std::vector<HostVolume> unlettered,
                std::string leftOut)
      : lettered_(std::move(lettered)),
        unlettered_(std::move(unlettered)),
        leftOut_(std::move(leftOut)) {}
  /// True once, at the first survey: it lists what the source's load() read a moment ago.
  bool firstSurvey() { return std::exchange(fresh_, false); }
  /// Takes a new answer's volumes in place of the last.
  void take(std::vector<HostDrive> lettered, std::vector<HostVolume> unlettered,
            std::string leftOut);
  /// Keeps the last good volumes and says why the newest answer was refused.
  void refuse(std::string why) {
    lastRefusal_ = std::move(why);
    ++refusals_;
  }
  const std::string& lastRefusal() const { return lastRefusal_; }
  int refusals() const { return refusals_; }
  const std::string& leftOut() const { return leftOut_; }
  /// The lettered volumes, in letter order.
  const std::vector<HostDrive>& lettered() const { return lettered_; }
  /// Every volume in letter order, those beyond Z: last (letter 0).
  const std::vector<HostDrive>& all() const;
  /// The drive of a letter (null for none) and its allocation answer (no drive: that fault).
  const Drive* drive(char letter) const;
  AllocationAnswer allocation(char letter) const;
  /// `heading`, then (unless the last answer stands refused) a line per lettered volume as
  /// drivemap shows this host's.
  std::vector<std::string> mapLines(const std::string& heading) const;

 private:
  std::vector<HostDrive> lettered_;
  std::vector<HostVolume> unlettered_;
  std::string leftOut_;
  mutable std::vector<HostDrive> all_;  ///< lettered_ and then unlettered_, described
  mutable bool allMade_ = false;
  bool fresh_ = true;
  std::string lastRefusal_;
  int refusals_ = 0;
};

/// answer that is refused keeps the last good volumes, and lastRefusal() says why.
class MetricsMachine final : public Machine {
 public:
  using Fetch = std::function<FetchAnswer(const std::string& url)>;
  /// Asks url once (by fetch; the default is the HTTP helper with VOLSUM_DEADLINE_MS, the page
  /// read while it arrives). On refusal returns nullptr and sets refusal to the one line to
  /// report.
  static std::unique_ptr<MetricsMachine> load(const std::string& url, std::string& refusal,
                                              Fetch fetch = {});

  void refresh() override;
  const MachineInfo& info() const override { return info_; }
  const Drive* drive(char letter) const override;
  AllocationAnswer allocation(char letter) override;
  /// "Machine: server:9100", then a line per volume as drivemap shows this host's.
  std::vector<std::string> mapLines() const override;
  std::string mapCommand() const override { return "drivemap"; }
  /// name().
  std::string otherMachine() const override { return name_; }
  int refusals() const override { return volumes_.refusals(); }
  std::string lastRefusal() const override { return volumes_.lastRefusal(); }
  std::string refusedSource() const override { return "answer"; }

  /// Every volume in letter order, those beyond Z: last (letter 0): for drivemap.
  /// (Those beyond Z: are described when first asked for: most programs never show them.)
  const std::vector<HostDrive>& volumes() const;
  /// drivemap's lines for the mounts of the last good answer left out of the letters although
  /// they are no pseudo file systems, as for this host (see leftOutText); "" for none.
  const std::string& leftOut() const { return volumes_.leftOut(); }
  /// The mounts of leftOut(), one each, as the answer spells them: for drivemap --json.
  const std::vector<LeftOutMount>& leftOutMounts() const { return leftOutMounts_; }
  /// How many device texts the source holds between Refreshes: those of the last good answer.
  std::size_t devicesHeld() const { return devices_.numbers.size(); }
  /// "server:9100": the machine as the desktop line and drivemap name it.
  const std::string& name() const { return name_; }

 private:
  MetricsMachine(std::string url, Fetch fetch, MetricsRead read, DeviceNumbers devices);

  std::string url_;
  std::string name_;
  Fetch fetch_;  ///< empty: the HTTP helper
  MachineInfo info_;
  RemoteVolumes volumes_;
  std::vector<LeftOutMount> leftOutMounts_;
  DeviceNumbers devices_;
};

/// The machine's facts: what a remote Linux machine's file systems answer, as the host's do.
MachineInfo metricsMachineInfo(const std::string& url);

}  // namespace volsum::machine
