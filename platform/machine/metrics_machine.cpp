#include "platform/machine/metrics_machine.h"

#include <map>
#include <tuple>
#include <utility>

#include "platform/machine/deadline_statvfs.h"
#include "platform/machine/drivemap.h"
#include "platform/machine/host_volumes.h"
#include "platform/machine/machine_file.h"
#include "platform/machine/mount_info.h"
#include "platform/machine/system_text.h"

namespace volsum::machine {
namespace {

constexpr std::string_view kPrefix = "node_filesystem_";
constexpr std::string_view kSize = "node_filesystem_size_bytes";
constexpr std::string_view kAvail = "node_filesystem_avail_bytes";
constexpr std::string_view kDeviceError = "node_filesystem_device_error";

/// One file system of the answer, as its series describe it.
struct Series {
  MountEntry mount;
  std::optional<MetricValue> size;
  std::optional<MetricValue> avail;
  std::optional<MetricValue> deviceError;
  bool twice = false;  ///< a sample of one of its metrics came more than once
};

void take(std::optional<MetricValue>& slot, const MetricValue& value, bool& twice) {
  if (slot) twice = true;
  slot = value;
}

/// The answer a statvfs would have given: bytes in the largest fragment (up to 4096) that
/// divides both figures, so the geometry is exact; nullopt when the series is not ready.
std::optional<VolumeAnswer> answerOf(const Series& s) {
  if (s.twice || !s.size || !s.avail) return std::nullopt;
  if (s.deviceError && s.deviceError->exact != std::optional<std::uint64_t>(0)) {
    return std::nullopt;
  }
  if (!s.size->exact || !s.avail->exact) return std::nullopt;
  const std::uint64_t size = *s.size->exact;
  const std::uint64_t avail = *s.avail->exact;
  if (avail > size) return std::nullopt;
  std::uint64_t fragment = 4096;
  while (fragment > 1 && (size % fragment != 0 || avail % fragment != 0)) fragment /= 2;
  VolumeAnswer answer;
  answer.size = VolumeSize{fragment, size / fragment, avail / fragment};
  return answer;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool looksLikeHtml(const FetchAnswer& answer) {
  if (startsWithNoCase(answer.contentType, "text/html") ||
      startsWithNoCase(answer.contentType, "application/xhtml")) {
    return true;
  }
  const std::size_t first = answer.body.find_first_not_of(" \t\r\n");
  return first != std::string::npos && answer.body[first] == '<';
}

}  // namespace

std::vector<HostDrive> volumesFromMetrics(const std::vector<MetricSample>& samples,
                                          const std::vector<HostDrive>& before,
                                          std::map<std::string, std::uint32_t>& deviceIds) {
  // Series in the order the answer gives them; a device's text names it (the minor number
  // stands for it in the letter rules, the major stays 0: no device number is known).
  std::vector<Series> series;
  std::map<std::tuple<std::string, std::string, std::string>, std::size_t> index;
  for (const MetricSample& sample : samples) {
    const bool isSize = sample.name == kSize;
    const bool isAvail = sample.name == kAvail;
    const bool isError = sample.name == kDeviceError;
    if (!isSize && !isAvail && !isError) continue;
    std::string mountPoint = sample.label("mountpoint");
    if (mountPoint.empty()) continue;
    std::string device = sample.label("device");
    std::string fstype = sample.label("fstype");
    const auto key = std::make_tuple(device, fstype, mountPoint);
    auto it = index.find(key);
    if (it == index.end()) {
      Series s;
      s.mount.target = std::move(mountPoint);
      s.mount.source = std::move(device);
      s.mount.fstype = std::move(fstype);
      s.mount.root = "/";
      s.mount.network = isNetworkType(s.mount.fstype);
      s.mount.pseudo = isPseudoType(s.mount.fstype);
      const auto known =
          deviceIds.emplace(s.mount.source, static_cast<std::uint32_t>(deviceIds.size() + 1)).first;
      s.mount.minor = known->second;
      it = index.emplace(key, series.size()).first;
      series.push_back(std::move(s));
    }
    Series& s = series[it->second];
    take(isSize ? s.size : isAvail ? s.avail : s.deviceError, sample.value, s.twice);
  }

  std::vector<MountEntry> mounts;
  mounts.reserve(series.size());
  for (const Series& s : series) mounts.push_back(s.mount);
  std::map<std::string, const Series*> byKey;
  for (const Series& s : series) byKey[volumeKey(s.mount)] = &s;

  std::vector<HostVolume> lettered = assignLetters(mounts);
  keepLetters(lettered, before);
  std::vector<HostDrive> volumes;
  for (const HostVolume& volume : lettered) {
    std::optional<VolumeAnswer> answer;
    if (volume.letter != 0) answer = answerOf(*byKey.at(volumeKey(volume.mount)));
    // Nothing is read from this machine's /sys: the major number 0 keeps it out.
    volumes.push_back(describeVolume(volume, "/sys", answer));
  }
  return volumes;
}

MetricsRead readMetricsAnswer(const std::string& url, const FetchAnswer& answer,
                              const std::vector<HostDrive>& before,
                              std::map<std::string, std::uint32_t>& deviceIds) {
  MetricsRead read;
  const std::string head = "machine " + shownUrl(url) + ": ";
  if (!answer.ok) {
    read.refusal = head + refusalQuote(answer.error, 4 * kRefusalQuoteBytes);
    return read;
  }
  if (answer.status < 200 || answer.status > 299) {
    read.refusal = head + "the server answered HTTP " + std::to_string(answer.status);
    return read;
  }
  if (looksLikeHtml(answer)) {
    read.refusal = head + "an HTML page, not metrics";
    return read;
  }
  const MetricsParse parse = parseMetricsText(answer.body, kPrefix);
  if (parse.errorLine != 0) {
    read.refusal = head + "line " + std::to_string(parse.errorLine) + ": " + parse.error;
    return read;
  }
  bool any = false;
  for (const MetricSample& sample : parse.samples) {
    if (sample.name == kSize || sample.name == kDeviceError) any = true;
  }
  if (!any) {
    read.refusal = head + "no file-system metrics (node_filesystem_size_bytes) in the answer";
    return read;
  }
  read.volumes = volumesFromMetrics(parse.samples, before, deviceIds);
  return read;
}

MachineInfo metricsMachineInfo(const std::string& url) {
  MachineInfo info;
  info.description = "the machine at " + shownUrl(url);
  info.longNames = true;
  info.extendedFree = true;
  return info;
}

std::unique_ptr<MetricsMachine> MetricsMachine::load(const std::string& url, std::string& refusal,
                                                     Fetch fetch) {
  if (!fetch) {
    fetch = [](const std::string& target) {
      return fetchUrl(target, deadlineFromEnvironment(), kMaxMetricsBytes, fetchHelperPath());
    };
  }
  std::map<std::string, std::uint32_t> deviceIds;
  MetricsRead read = readMetricsAnswer(url, fetch(url), {}, deviceIds);
  if (!read.volumes) {
    refusal = read.refusal;
    return nullptr;
  }
  return std::unique_ptr<MetricsMachine>(
      new MetricsMachine(url, std::move(fetch), std::move(*read.volumes), std::move(deviceIds)));
}

MetricsMachine::MetricsMachine(std::string url, Fetch fetch, std::vector<HostDrive> volumes,
                               std::map<std::string, std::uint32_t> deviceIds)
    : url_(std::move(url)),
      name_(codePageText(machineName(url_), std::string::npos)),
      fetch_(std::move(fetch)),
      info_(metricsMachineInfo(url_)),
      volumes_(std::move(volumes)),
      deviceIds_(std::move(deviceIds)) {}

void MetricsMachine::refresh() {
  if (fresh_) {
    fresh_ = false;  // the first survey lists what load() read a moment ago
    return;
  }
  MetricsRead read = readMetricsAnswer(url_, fetch_(url_), volumes_, deviceIds_);
  if (!read.volumes) {
    // The last good volumes stay, figures and all; whoever shows the model says why.
    lastRefusal_ = read.refusal;
    ++refusals_;
    return;
  }
  lastRefusal_.clear();
  volumes_ = std::move(*read.volumes);
}

std::vector<std::string> MetricsMachine::mapLines() const {
  std::vector<std::string> lines = {"Machine: " + name_};
  // While the last answer stands refused, the notice of why comes first: the letters of the
  // last good answer are drivemap's to show.
  if (!lastRefusal_.empty()) return lines;
  const std::string text = volumeMapText(volumes_);
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

const Drive* MetricsMachine::drive(char letter) const {
  if (letter < 'C' || letter > 'Z') return nullptr;
  for (const HostDrive& volume : volumes_) {
    if (volume.drive.letter == letter) return &volume.drive;
  }
  return nullptr;
}

AllocationAnswer MetricsMachine::allocation(char letter) {
  if (letter >= 'C' && letter <= 'Z') {
    for (const HostDrive& volume : volumes_) {
      if (volume.drive.letter == letter) return volume.allocation;
    }
  }
  return AllocationAnswer{Fault::noDrive(), Geometry{}};
}

}  // namespace volsum::machine
