#include "platform/machine/metrics_machine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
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
  /// The figure of each mapped series (in mappedSeries() order), when exact.
  std::uint64_t figure[3] = {0, 0, 0};
  std::uint8_t given = 0;  ///< a bit for each of them: a sample of it came
  std::uint8_t exact = 0;  ///< a bit for each of them: its figure is exact
  bool twice = false;      ///< a sample of one of its metrics came more than once
};

/// The number for a device of this answer: the one it had in the last, else one not given
/// before.
std::uint32_t deviceNumber(std::string_view device, const DeviceNumbers& before,
                           DeviceNumbers& now) {
  if (const auto it = now.numbers.find(device); it != now.numbers.end()) return it->second;
  std::uint32_t number = 0;
  // The first reading has no numbers before it: its devices are not looked up there.
  if (const auto it = before.numbers.empty() ? before.numbers.end() : before.numbers.find(device);
      it != before.numbers.end()) {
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

/// The answer a statvfs would have given: bytes in the largest fragment (up to 4096) that
/// divides both figures, so the geometry is exact; nullopt when the series is not ready.
std::optional<VolumeAnswer> answerOf(const Series& s) {
  constexpr std::uint8_t kSizeBit = 1, kAvailBit = 2, kErrorBit = 4;
  if (s.twice || (s.given & kSizeBit) == 0 || (s.given & kAvailBit) == 0) return std::nullopt;
  if ((s.given & kErrorBit) != 0 && ((s.exact & kErrorBit) == 0 || s.figure[2] != 0)) {
    return std::nullopt;
  }
  if ((s.exact & kSizeBit) == 0 || (s.exact & kAvailBit) == 0) return std::nullopt;
  const std::uint64_t size = s.figure[0];
  const std::uint64_t avail = s.figure[1];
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

/// An HTML page by its type or by its first byte that is not a blank or a line end.
bool looksLikeHtml(std::string_view contentType, char first) {
  return startsWithNoCase(contentType, "text/html") ||
         startsWithNoCase(contentType, "application/xhtml") || first == '<';
}

}  // namespace

const std::vector<std::string_view>& mappedSeries() {
  static const std::vector<std::string_view> names = {kSize, kAvail, kDeviceError};
  return names;
}

namespace {

/// A list that grows a block at a time: what it holds never moves, and no block is so large
/// that the C library maps it on its own (a mapping's pages are touched anew each time).
template <typename T, std::size_t kPerBlock>
class BlockList {
 public:
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return blocks_[i / kPerBlock][i % kPerBlock]; }
  const T& operator[](std::size_t i) const { return blocks_[i / kPerBlock][i % kPerBlock]; }
  T& emplace_back() {
    if (size_ % kPerBlock == 0) {
      // Room for the block at once; its pages are touched only as it fills.
      blocks_.emplace_back().reserve(kPerBlock);
    }
    ++size_;
    return blocks_.back().emplace_back();
  }
  /// Lets the block of element i go (once no element of it is read again).
  void releaseBlockOf(std::size_t i) { blocks_[i / kPerBlock] = std::vector<T>(); }
  /// True when element i is the last of its block.
  static bool lastOfBlock(std::size_t i) { return (i + 1) % kPerBlock == 0; }

 private:
  std::vector<std::vector<T>> blocks_;
  std::size_t size_ = 0;
};

/// Texts kept in blocks of their own: a text kept stays where it is.
class TextBlocks {
 public:
  /// Room for size bytes in one piece: the texts of one owner (a series, by its number) side
  /// by side.
  void makeRoom(std::size_t size, std::size_t owner) {
    if (left_ >= size) return;
    const std::size_t room = std::max(kBlock, size);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(room));
    firstOwners_.push_back(owner);
    next_ = blocks_.back().get();
    left_ = room;
  }
  /// A copy of text, in the room made for it.
  std::string_view keep(std::string_view text) {
    if (!text.empty()) std::memcpy(next_, text.data(), text.size());
    const std::string_view kept(next_, text.size());
    next_ += text.size();
    left_ -= text.size();
    return kept;
  }
  /// Lets the blocks go whose texts belong to owners before done alone (the owners are
  /// numbered in the order their room was made).
  void releaseBefore(std::size_t done) {
    while (released_ + 1 < blocks_.size() && firstOwners_[released_ + 1] <= done) {
      blocks_[released_++].reset();
    }
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{64} << 10;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::size_t> firstOwners_;  ///< each block's first owner
  std::size_t released_ = 0;              ///< the blocks let go, from the first
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

/// The file systems of an answer as its samples name them: a mount a series, in the order the
/// answer gives them, and each series' figures. The mounts own their texts: the answer and its
/// samples may go once this is made.
struct SeriesTable {
  std::vector<HostVolume> volumes;  ///< a mount a series, its kind and letter not yet chosen
  BlockList<Series, 2048> series;
};

/// Builds the series of an answer from its mapped samples as they are read, each sample's
/// views held only while it is taken: the texts that name the series are kept once each, in
/// one buffer of their own, and found again through a flat table of series numbers.
class SeriesBuilder {
 public:
  /// A sample of the mapped series which (its place in mappedSeries()).
  void take(std::size_t which, const MetricSample& sample) {
    if (which != 1) any_ = true;  // a size or a device error
    // A metric's samples name the file systems in the order the metric before named them:
    // the one at the same place is tried before the table, first by its labels as written.
    std::size_t& place = nth_[which];
    if (place < names_.size() && names_[place].written == sample.labels) {
      put(place++, which, sample.value);
      return;
    }
    Key key;
    unescaped_ = 0;
    // Most labels hold no escape at all: one look at the whole text tells.
    const bool escapes = sample.labels.find('\\') != std::string_view::npos;
    forEachLabel(sample.labels, [&](std::string_view name, std::string_view raw) {
      std::string_view* at = name == "mountpoint" ? &key.mountPoint
                             : name == "device"   ? &key.device
                             : name == "fstype"   ? &key.fstype
                                                  : nullptr;
      if (at != nullptr) {
        if (!escapes || raw.find('\\') == std::string_view::npos) {
          *at = raw;
        } else {
          std::string& value = scratch_[unescaped_++ % 3];
          value = unescapeLabelValue(raw);
          *at = value;
        }
      }
      return false;
    });
    if (key.mountPoint.empty()) return;
    if (place < names_.size() && keyOf(names_[place]) == key) {
      put(place++, which, sample.value);
      return;
    }
    const std::size_t hash = hashOf(key);
    std::size_t index = find(key, hash);
    if (index == kNone) index = add(key, hash, sample.labels);
    place = index + 1;
    put(index, which, sample.value);
  }

  /// True when a sample of node_filesystem_size_bytes or _device_error was taken.
  bool any() const { return any_; }

  /// The table of the series taken, their devices numbered (see deviceNumber).
  SeriesTable table(DeviceNumbers& devices) {
    // A device's text names it (its number stands for it in the letter rules as the minor,
    // the major stays 0: no device number is known), numbered in the order of the series.
    SeriesTable table;
    table.series = std::move(series_);
    table.volumes.reserve(names_.size());
    DeviceNumbers now;
    now.numbers.reserve(names_.size());  // no rehashing as devices come
    now.last = devices.last;
    now.wrapped = devices.wrapped;
    // Most file systems have the type of the one before: its kinds are known then.
    std::string lastType;  // a copy: the texts read go as the volumes are made
    bool lastNetwork = isNetworkType(lastType);
    bool lastPseudo = isPseudoType(lastType);
    for (std::size_t k = 0; k < names_.size(); ++k) {
      const Names& names = names_[k];
      MountEntry& m = table.volumes.emplace_back().mount;
      m.target = std::string(names.mountPoint);
      m.source = std::string(names.device);
      const std::string_view type = names.fstype;
      m.fstype = std::string(type);
      m.root = "/";
      if (type != lastType) {
        lastType.assign(type);
        lastNetwork = isNetworkType(type);
        lastPseudo = isPseudoType(type);
      }
      m.network = lastNetwork;
      m.pseudo = lastPseudo;
      m.minor = deviceNumber(m.source, devices, now);
      // What was read for the volumes made goes as they are made: the heap has its room for
      // the rest of them (their texts, the devices' numbers).
      if (names_.lastOfBlock(k)) names_.releaseBlockOf(k);
      text_.releaseBefore(k + 1);
    }
    // Only the devices of this answer are kept for the next.
    devices = std::move(now);
    names_ = {};
    text_ = {};
    slots_ = {};
    return table;
  }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};

  /// What names a series: its labels as its first sample wrote them (the samples of a file
  /// system's other metrics mostly write them alike, and the same text names the same
  /// series), and its device, type and mount point, escapes undone: views into text_.
  struct Names {
    std::string_view written;
    std::string_view device;
    std::string_view fstype;
    std::string_view mountPoint;
    std::size_t hash = 0;
  };
  struct Key {
    std::string_view device;
    std::string_view fstype;
    std::string_view mountPoint;
    bool operator==(const Key& other) const = default;
  };

  Key keyOf(const Names& names) const { return Key{names.device, names.fstype, names.mountPoint}; }
  static std::size_t hashOf(const Key& key) {
    const std::hash<std::string_view> hash;
    std::size_t h = hash(key.mountPoint);
    h ^= hash(key.device) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= hash(key.fstype) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }

  void put(std::size_t index, std::size_t which, const MetricValue& value) {
    Series& s = series_[index];
    const auto bit = static_cast<std::uint8_t>(1u << which);
    if ((s.given & bit) != 0) s.twice = true;
    s.given |= bit;
    if (value.exact) {
      s.exact |= bit;
      s.figure[which] = *value.exact;
    } else {
      s.exact &= static_cast<std::uint8_t>(~bit);
    }
  }

  std::size_t find(const Key& key, std::size_t hash) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) return kNone;
      const Names& names = names_[slot - 1];
      if (names.hash == hash && keyOf(names) == key) return slot - 1;
    }
  }

  /// Whether text lies within written (its escapes needed no undoing).
  static bool within(std::string_view text, std::string_view written) {
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    const auto from = reinterpret_cast<std::uintptr_t>(written.data());
    return at >= from && at + text.size() <= from + written.size();
  }

  /// A text of a new series: the same place in the kept copy of written when it lies within
  /// it, else a copy of its own beside it.
  std::string_view keep(std::string_view text, std::string_view written, std::string_view kept) {
    if (within(text, written)) {
      return kept.substr(static_cast<std::size_t>(text.data() - written.data()), text.size());
    }
    return text_.keep(text);
  }

  std::size_t add(const Key& key, std::size_t hash, std::string_view written) {
    std::size_t room = written.size();
    for (const std::string_view text : {key.device, key.fstype, key.mountPoint}) {
      if (!within(text, written)) room += text.size();
    }
    text_.makeRoom(room, names_.size());
    Names& names = names_.emplace_back();
    names.hash = hash;
    names.written = text_.keep(written);
    names.device = keep(key.device, written, names.written);
    names.fstype = keep(key.fstype, written, names.written);
    names.mountPoint = keep(key.mountPoint, written, names.written);
    const std::size_t index = names_.size() - 1;
    series_.emplace_back();
    if ((names_.size() + 1) * 2 > slots_.size()) {
      // Half full at most: the table doubles, the series are placed again.
      slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
      for (std::size_t k = 0; k < names_.size(); ++k) place(k);
    } else {
      place(index);
    }
    return index;
  }

  void place(std::size_t index) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = names_[index].hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(index + 1);
  }

  BlockList<Series, 2048> series_;
  static constexpr std::size_t kNamesPerBlock = 1024;
  BlockList<Names, kNamesPerBlock> names_;  ///< each series', in series order
  TextBlocks text_;                         ///< the texts of names_
  std::vector<std::uint32_t> slots_;        ///< series number + 1 by hash; 0: free
  std::size_t nth_[3] = {0, 0, 0};          ///< where the next sample of each metric is looked for
  std::string scratch_[3];                  ///< label values whose escapes were undone
  std::size_t unescaped_ = 0;
  bool any_ = false;
};

SeriesTable seriesOf(const std::vector<MetricSample>& samples, DeviceNumbers& devices) {
  SeriesBuilder builder;
  const std::vector<std::string_view>& names = mappedSeries();
  for (const MetricSample& sample : samples) {
    const auto it = std::find(names.begin(), names.end(), sample.name);
    if (it != names.end()) builder.take(static_cast<std::size_t>(it - names.begin()), sample);
  }
  return builder.table(devices);
}

/// The volumes of a series table, as volumesFromMetrics gives them.
std::vector<HostDrive> volumesOf(SeriesTable table, const std::vector<HostDrive>& before,
                                 std::string* leftOut, std::vector<HostVolume>* unlettered,
                                 std::vector<LeftOutMount>* leftOutList) {
  // The mounts stand in their volumes from the first: the letters are chosen from them there,
  // and the volumes are put in the letters' order where they stand.
  std::vector<HostVolume>& lettered = table.volumes;
  const MountList mounts(lettered);
  // The drops are told first, while the table is whole. The text is made of the list's lines.
  // Both take the mounts in the order of their points: it is found once.
  const std::vector<std::size_t> byPoint = mountPointOrder(mounts);
  if (leftOut != nullptr || leftOutList != nullptr) {
    std::vector<LeftOutMount> left = leftOutMounts(mounts, byPoint);
    if (leftOut != nullptr) {
      leftOut->clear();
      for (const LeftOutMount& m : left) *leftOut += leftOutLine(m);
    }
    if (leftOutList != nullptr) *leftOutList = std::move(left);
  }
  const std::vector<LetterChoice> choices = chooseLetters(mounts, byPoint);
  // The series each volume reads its figures from, in the volumes' order.
  std::vector<std::size_t> seriesAt;
  seriesAt.reserve(choices.size());
  {
    // Each chosen mount swapped into its place: where[i] is where the i-th mount stands now,
    // who[p] which mount stands at p. Those that are no volume end up last, and go.
    std::vector<std::uint32_t> where(lettered.size());
    std::vector<std::uint32_t> who(lettered.size());
    for (std::size_t i = 0; i < lettered.size(); ++i) {
      where[i] = who[i] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t k = 0; k < choices.size(); ++k) {
      const LetterChoice& choice = choices[k];
      const std::uint32_t at = where[choice.index];
      if (at != k) {
        std::swap(lettered[k], lettered[at]);
        const std::uint32_t displaced = who[k];
        who[at] = displaced;
        where[displaced] = at;
        who[k] = static_cast<std::uint32_t>(choice.index);
        where[choice.index] = static_cast<std::uint32_t>(k);
      }
      lettered[k].kind = choice.kind;
      lettered[k].letter = choice.letter;
      seriesAt.push_back(choice.index);
    }
    lettered.erase(lettered.begin() + static_cast<std::ptrdiff_t>(choices.size()), lettered.end());
  }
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

/// The first byte of a body that is not a blank or a line end: 0 when there is none so far.
char firstByteOf(std::string_view body) {
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos ? '\0' : body[first];
}

/// The answer, its body read (parse: its faults, and its samples unless built holds their
/// series already), as readMetricsAnswer gives it. first: the body's first byte that is not a
/// blank or a line end (0 for none).
MetricsRead readAnswer(const std::string& url, const FetchAnswer& answer, char first,
                       const MetricsParse& parse, SeriesBuilder* built,
                       const std::vector<HostDrive>& before, DeviceNumbers& devices) {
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
  if (looksLikeHtml(answer.contentType, first)) {
    read.refusal = head + "an HTML page, not metrics";
    return read;
  }
  if (parse.errorLine != 0) {
    read.refusal = head + "line " + std::to_string(parse.errorLine) + ": " + parse.error;
    return read;
  }
  SeriesBuilder own;
  if (built == nullptr) {
    const std::vector<std::string_view>& names = mappedSeries();
    for (const MetricSample& sample : parse.samples) {
      const auto it = std::find(names.begin(), names.end(), sample.name);
      if (it != names.end()) own.take(static_cast<std::size_t>(it - names.begin()), sample);
    }
  }
  SeriesBuilder& builder = built != nullptr ? *built : own;
  if (!builder.any()) {
    read.refusal = head + "no file-system metrics (node_filesystem_size_bytes) in the answer";
    return read;
  }
  read.volumes = volumesOf(builder.table(devices), before, &read.leftOut, &read.unlettered,
                           &read.leftOutMounts);
  return read;
}

}  // namespace

MetricsRead readMetricsAnswer(const std::string& url, const FetchAnswer& answer,
                              const std::vector<HostDrive>& before, DeviceNumbers& devices,
                              const MetricsParse* parsed) {
  MetricsParse own;
  const bool read = answer.ok && answer.status >= 200 && answer.status <= 299;
  if (parsed == nullptr && read) own = parseMetricsText(answer.body, mappedSeries());
  return readAnswer(url, answer, firstByteOf(answer.body), parsed != nullptr ? *parsed : own,
                    nullptr, before, devices);
}

namespace {

/// Asks url once and reads the answer: by fetch, or (none given) by the HTTP helper, the page
/// read part by part as it arrives and never held whole: what the mapping reads of its
/// samples is taken as they are read.
MetricsRead fetchAndRead(const std::string& url, const MetricsMachine::Fetch& fetch,
                         const std::vector<HostDrive>& before, DeviceNumbers& devices) {
  if (fetch) return readMetricsAnswer(url, fetch(url), before, devices);
  SeriesBuilder builder;
  MetricsPartReader reader(
      mappedSeries(),
      [&builder](std::size_t which, const MetricSample& sample) { builder.take(which, sample); });
  // The body's first byte that is not a blank or a line end, whichever part it comes in.
  char first = '\0';
  bool firstSeen = false;
  const auto seen = [&](std::string_view part) {
    if (!firstSeen) {
      const std::size_t at = part.find_first_not_of(" \t\r\n");
      if (at != std::string_view::npos) {
        first = part[at];
        firstSeen = true;
      }
    }
    reader.feed(part);
  };
  const FetchAnswer answer =
      fetchUrlInParts(url, deadlineFromEnvironment(), kMaxMetricsBytes, fetchHelperPath(), seen);
  const MetricsParse parse = reader.finish();
  return readAnswer(url, answer, first, parse, &builder, before, devices);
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
