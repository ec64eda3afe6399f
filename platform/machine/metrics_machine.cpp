#include "platform/machine/metrics_machine.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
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

/// The figures of one file system of the answer, as its series give them.
struct Series {
  std::optional<MetricValue> size;
  std::optional<MetricValue> avail;
  std::optional<MetricValue> deviceError;
  bool twice = false;  ///< a sample of one of its metrics came more than once
};

/// What names a series: its device, type and mount point (views into the answer, or into the
/// texts whose escapes were undone).
struct SeriesKey {
  std::string_view device;
  std::string_view fstype;
  std::string_view mountPoint;
  bool operator==(const SeriesKey& other) const {
    return device == other.device && fstype == other.fstype && mountPoint == other.mountPoint;
  }
};
struct SeriesKeyHash {
  std::size_t operator()(const SeriesKey& key) const {
    const std::hash<std::string_view> hash;
    std::size_t h = hash(key.mountPoint);
    h ^= hash(key.device) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= hash(key.fstype) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};

/// The number for a device of this answer: the one it had in the last, else one not given
/// before.
std::uint32_t deviceNumber(std::string_view device, const DeviceNumbers& before,
                           DeviceNumbers& now) {
  if (const auto it = now.numbers.find(device); it != now.numbers.end()) return it->second;
  std::uint32_t number = 0;
  if (const auto it = before.numbers.find(device); it != before.numbers.end()) {
    number = it->second;
  } else {
    // After 2^32 - 1 numbers they are given again from 1, passing over those still held.
    const auto held = [&](std::uint32_t n) {
      const DeviceNumbers* const both[] = {&before, &now};
      for (const DeviceNumbers* numbers : both) {
        for (const auto& [text, k] : numbers->numbers) {
          if (k == n) return true;
        }
      }
      return false;
    };
    do {
      if (++now.last == 0) {
        now.last = 1;
        now.wrapped = true;
      }
    } while (now.wrapped && held(now.last));
    number = now.last;
  }
  now.numbers.emplace(std::string(device), number);
  return number;
}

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

const std::vector<std::string_view>& mappedSeries() {
  static const std::vector<std::string_view> names = {kSize, kAvail, kDeviceError};
  return names;
}

namespace {

/// The file systems of an answer as its samples name them: a mount a series, in the order the
/// answer gives them, and each series' figures. The mounts own their texts: the answer and its
/// samples may go once this is made.
struct SeriesTable {
  std::vector<MountEntry> mounts;
  std::vector<Series> series;
};

SeriesTable seriesOf(const std::vector<MetricSample>& samples, DeviceNumbers& devices) {
  // Series in the order the answer gives them, each a mount; a device's text names it (its
  // number stands for it in the letter rules as the minor, the major stays 0: no device
  // number is known).
  SeriesTable table;
  std::vector<Series>& series = table.series;
  std::vector<MountEntry>& mounts = table.mounts;
  // A node exporter gives three mapped series a file system.
  series.reserve(samples.size() / 3 + 1);
  mounts.reserve(samples.size() / 3 + 1);
  std::unordered_map<SeriesKey, std::size_t, SeriesKeyHash> index;
  index.reserve(samples.size() / 2 + 1);
  std::vector<SeriesKey> keys;  // each series' key, in series order
  keys.reserve(samples.size() / 3 + 1);
  // Each series' labels as its first sample wrote them: the samples of a file system's other
  // metrics mostly write them alike, and the same text names the same series.
  std::vector<std::string_view> written;
  written.reserve(samples.size() / 3 + 1);
  std::size_t nth[3] = {0, 0, 0};     // where the next sample of each metric is looked for
  std::deque<std::string> unescaped;  // label values whose escapes were undone
  DeviceNumbers now;
  now.numbers.reserve(samples.size() / 3 + 1);  // no rehashing as devices come
  now.last = devices.last;
  now.wrapped = devices.wrapped;
  for (const MetricSample& sample : samples) {
    const bool isSize = sample.name == kSize;
    const bool isAvail = sample.name == kAvail;
    const bool isError = sample.name == kDeviceError;
    if (!isSize && !isAvail && !isError) continue;
    // A metric's samples name the file systems in the order the metric before named them:
    // the one at the same place is tried before the index, first by its labels as written.
    std::size_t& place = nth[isSize ? 0 : isAvail ? 1 : 2];
    if (place < written.size() && written[place] == sample.labels) {
      Series& s = series[place++];
      take(isSize ? s.size : isAvail ? s.avail : s.deviceError, sample.value, s.twice);
      continue;
    }
    SeriesKey key;
    forEachLabel(sample.labels, [&](std::string_view name, std::string_view raw) {
      std::string_view* slot = name == "mountpoint" ? &key.mountPoint
                               : name == "device"   ? &key.device
                               : name == "fstype"   ? &key.fstype
                                                    : nullptr;
      if (slot != nullptr) {
        *slot = raw.find('\\') == std::string_view::npos
                    ? raw
                    : std::string_view(unescaped.emplace_back(unescapeLabelValue(raw)));
      }
      return false;
    });
    if (key.mountPoint.empty()) continue;
    if (place < keys.size() && keys[place] == key) {
      Series& s = series[place++];
      take(isSize ? s.size : isAvail ? s.avail : s.deviceError, sample.value, s.twice);
      continue;
    }
    auto it = index.find(key);
    if (it == index.end()) {
      MountEntry& m = mounts.emplace_back();
      m.target = std::string(key.mountPoint);
      m.source = std::string(key.device);
      m.fstype = std::string(key.fstype);
      m.root = "/";
      m.network = isNetworkType(m.fstype);
      m.pseudo = isPseudoType(m.fstype);
      m.minor = deviceNumber(key.device, devices, now);
      it = index.emplace(key, series.size()).first;
      series.emplace_back();
      keys.push_back(key);
      written.push_back(sample.labels);
    }
    place = it->second + 1;
    Series& s = series[it->second];
    take(isSize ? s.size : isAvail ? s.avail : s.deviceError, sample.value, s.twice);
  }
  // Only the devices of this answer are kept for the next.
  devices = std::move(now);
  return table;
}

/// The volumes of a series table, as volumesFromMetrics gives them.
std::vector<HostDrive> volumesOf(SeriesTable table, const std::vector<HostDrive>& before,
                                 std::string* leftOut, std::vector<HostVolume>* unlettered,
                                 std::vector<LeftOutMount>* leftOutList) {
  std::vector<MountEntry>& mounts = table.mounts;
  // The drops are told first, while the table is whole; the volumes then take their mounts'
  // strings out of it rather than copying them. The text is made of the list's lines.
  if (leftOut != nullptr || leftOutList != nullptr) {
    std::vector<LeftOutMount> left = leftOutMounts(mounts);
    if (leftOut != nullptr) {
      leftOut->clear();
      for (const LeftOutMount& m : left) *leftOut += leftOutLine(m);
    }
    if (leftOutList != nullptr) *leftOutList = std::move(left);
  }
  const std::vector<LetterChoice> choices = chooseLetters(mounts);
  std::vector<HostVolume> lettered;
  lettered.reserve(choices.size());
  // The series each volume reads its figures from, in the volumes' order.
  std::vector<std::size_t> seriesAt;
  seriesAt.reserve(choices.size());
  for (const LetterChoice& choice : choices) {
    lettered.push_back(HostVolume{std::move(mounts[choice.index]), choice.kind, choice.letter});
    seriesAt.push_back(choice.index);
  }
  mounts = {};  // their strings have moved
  // keepLetters reorders the volumes: each reads the series of the place it came from.
  std::vector<std::size_t> from;
  keepLetters(lettered, before, &from);
  std::vector<HostDrive> volumes;
  volumes.reserve(std::min<std::size_t>(lettered.size(), 24));
  std::size_t described = 0;  // the volumes described, from the first: the lettered ones
  for (; described < lettered.size(); ++described) {
    const HostVolume& volume = lettered[described];
    if (volume.letter == 0 && unlettered != nullptr) break;
    // The series of this mount: the visible mount of its point is the last series naming it.
    std::optional<VolumeAnswer> answer;
    if (volume.letter != 0) answer = answerOf(table.series[seriesAt[from[described]]]);
    // Nothing is read from this machine's /sys: the major number 0 keeps it out.
    volumes.push_back(describeVolume(volume, "/sys", answer));
  }
  if (unlettered != nullptr) {
    // The rest have no letter: they go as they are, in the same vector.
    lettered.erase(lettered.begin(), lettered.begin() + static_cast<std::ptrdiff_t>(described));
    *unlettered = std::move(lettered);
  }
  return volumes;
}

}  // namespace

std::vector<HostDrive> volumesFromMetrics(const std::vector<MetricSample>& samples,
                                          const std::vector<HostDrive>& before,
                                          DeviceNumbers& devices, std::string* leftOut,
                                          std::vector<HostVolume>* unlettered,
                                          std::vector<LeftOutMount>* leftOutList) {
  return volumesOf(seriesOf(samples, devices), before, leftOut, unlettered, leftOutList);
}

namespace {

/// The media type of a Content-Type value ("application/openmetrics-text"), in lower case,
/// without its parameters and blanks.
std::string mediaType(std::string_view contentType) {
  std::string type;
  for (const char c : contentType.substr(0, contentType.find(';'))) {
    if (c == ' ' || c == '\t') continue;
    type += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return type;
}

}  // namespace

namespace {

/// readMetricsAnswer; release, when given, is called once the samples are taken into a table
/// of their own (the answer and its samples are no longer read from then on).
MetricsRead readAnswer(const std::string& url, const FetchAnswer& answer,
                       const std::vector<HostDrive>& before, DeviceNumbers& devices,
                       const MetricsParse* parsed, const std::function<void()>& release) {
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
  // Other formats of the same metrics are not read as text, whatever their lines would say.
  const std::string type = mediaType(answer.contentType);
  if (type == "application/openmetrics-text") {
    read.refusal = head +
                   "an OpenMetrics answer (application/openmetrics-text), not the text "
                   "exposition format";
    return read;
  }
  if (type == "application/vnd.google.protobuf") {
    read.refusal = head +
                   "a protocol-buffer answer (application/vnd.google.protobuf), not the text "
                   "exposition format";
    return read;
  }
  if (looksLikeHtml(answer)) {
    read.refusal = head + "an HTML page, not metrics";
    return read;
  }
  MetricsParse own;
  if (parsed == nullptr) own = parseMetricsText(answer.body, mappedSeries());
  const MetricsParse& parse = parsed != nullptr ? *parsed : own;
  if (parse.errorLine != 0) {
    read.refusal = head + "line " + std::to_string(parse.errorLine) + ": " + parse.error;
    return read;
  }
  bool any = false;
  for (const MetricSample& sample : parse.samples) {
    if (sample.name == kSize || sample.name == kDeviceError) {
      any = true;
      break;
    }
  }
  if (!any) {
    read.refusal = head + "no file-system metrics (node_filesystem_size_bytes) in the answer";
    return read;
  }
  SeriesTable table = seriesOf(parse.samples, devices);
  if (release) release();
  read.volumes =
      volumesOf(std::move(table), before, &read.leftOut, &read.unlettered, &read.leftOutMounts);
  return read;
}

}  // namespace

MetricsRead readMetricsAnswer(const std::string& url, const FetchAnswer& answer,
                              const std::vector<HostDrive>& before, DeviceNumbers& devices,
                              const MetricsParse* parsed) {
  return readAnswer(url, answer, before, devices, parsed, {});
}

namespace {

/// Asks url once and reads the answer: by fetch, or (none given) by the HTTP helper, the page
/// read line by line while the rest of it is on its way.
MetricsRead fetchAndRead(const std::string& url, const MetricsMachine::Fetch& fetch,
                         const std::vector<HostDrive>& before, DeviceNumbers& devices) {
  if (fetch) return readMetricsAnswer(url, fetch(url), before, devices);
  MetricsStream stream(mappedSeries(), kMaxMetricsBytes);
  FetchAnswer answer = fetchUrl(url, deadlineFromEnvironment(), kMaxMetricsBytes, fetchHelperPath(),
                                [&stream](std::string_view body) { stream.feed(body); });
  if (!answer.ok) return readMetricsAnswer(url, answer, before, devices);
  MetricsParse parse = stream.finish(answer.body);
  // The page and its samples go before the volumes are made: the table owns its texts, and
  // the page is not held beside the volumes.
  return readAnswer(url, answer, before, devices, &parse, [&] {
    parse = MetricsParse{};
    answer.body = std::string();
  });
}

}  // namespace

MachineInfo metricsMachineInfo(const std::string& url) {
  MachineInfo info;
  info.description = "the machine at " + shownUrl(url);
  info.longNames = true;
  info.extendedFree = true;
  return info;
}

std::unique_ptr<MetricsMachine> MetricsMachine::load(const std::string& url, std::string& refusal,
                                                     Fetch fetch) {
  DeviceNumbers devices;
  MetricsRead read = fetchAndRead(url, fetch, {}, devices);
  if (!read.volumes) {
    refusal = read.refusal;
    return nullptr;
  }
  return std::unique_ptr<MetricsMachine>(
      new MetricsMachine(url, std::move(fetch), std::move(read), std::move(devices)));
}

MetricsMachine::MetricsMachine(std::string url, Fetch fetch, MetricsRead read,
                               DeviceNumbers devices)
    : url_(std::move(url)),
      name_(codePageText(machineName(url_), std::string::npos)),
      fetch_(std::move(fetch)),
      info_(metricsMachineInfo(url_)),
      volumes_(std::move(*read.volumes), std::move(read.unlettered), std::move(read.leftOut)),
      leftOutMounts_(std::move(read.leftOutMounts)),
      devices_(std::move(devices)) {}

void MetricsMachine::refresh() {
  if (volumes_.firstSurvey()) return;  // it lists what load() read a moment ago
  // A refused answer leaves the device numbers as they are, with the last good volumes.
  MetricsRead read = fetchAndRead(url_, fetch_, volumes_.lettered(), devices_);
  if (!read.volumes) {
    // The last good volumes stay, figures and all; whoever shows the model says why.
    volumes_.refuse(std::move(read.refusal));
    return;
  }
  volumes_.take(std::move(*read.volumes), std::move(read.unlettered), std::move(read.leftOut));
  leftOutMounts_ = std::move(read.leftOutMounts);
}

std::vector<std::string> MetricsMachine::mapLines() const {
  return volumes_.mapLines("Machine: " + name_);
}

const std::vector<HostDrive>& MetricsMachine::volumes() const { return volumes_.all(); }

const Drive* MetricsMachine::drive(char letter) const { return volumes_.drive(letter); }

AllocationAnswer MetricsMachine::allocation(char letter) { return volumes_.allocation(letter); }

void RemoteVolumes::take(std::vector<HostDrive> lettered, std::vector<HostVolume> unlettered,
                         std::string leftOut) {
  lastRefusal_.clear();
  lettered_ = std::move(lettered);
  unlettered_ = std::move(unlettered);
  leftOut_ = std::move(leftOut);
  allMade_ = false;
  all_.clear();
}

const std::vector<HostDrive>& RemoteVolumes::all() const {
  if (!allMade_) {
    all_ = lettered_;
    all_.reserve(lettered_.size() + unlettered_.size());
    // Nothing is read from the other machine's /sys, and a volume without a letter has no
    // figures.
    for (const HostVolume& volume : unlettered_) {
      all_.push_back(describeVolume(volume, "/sys", std::nullopt));
    }
    allMade_ = true;
  }
  return all_;
}

const Drive* RemoteVolumes::drive(char letter) const {
  if (letter < 'C' || letter > 'Z') return nullptr;
  for (const HostDrive& volume : lettered_) {
    if (volume.drive.letter == letter) return &volume.drive;
  }
  return nullptr;
}

AllocationAnswer RemoteVolumes::allocation(char letter) const {
  if (letter >= 'C' && letter <= 'Z') {
    for (const HostDrive& volume : lettered_) {
      if (volume.drive.letter == letter) return volume.allocation;
    }
  }
  return AllocationAnswer{Fault::noDrive(), Geometry{}};
}

std::vector<std::string> RemoteVolumes::mapLines(const std::string& heading) const {
  std::vector<std::string> lines = {heading};
  // While the last answer stands refused, the notice of why comes first: the letters of the
  // last good answer are drivemap's to show.
  if (!lastRefusal_.empty()) return lines;
  const std::string text = volumeMapText(all());
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

}  // namespace volsum::machine
