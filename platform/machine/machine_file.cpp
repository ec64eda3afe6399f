/*
 * Turns the text of a machine file into a MachineModel, or into one refusal line naming the file
 * and, for a fault in its text, the line. readMachineFile repeats readOnce until a read is steady
 * and the file's times are old enough, then passes the text to parseMachineText. That function
 * parses the TOML and lets Reader walk the tables, checking each value as it is copied into the
 * model. Faults travel inside as a thrown Refusal or the library's parse_error, and both become
 * text in parseMachineText. FileStamp values compared before, during and after a read are what
 * show a file changing.
 */
#include "platform/machine/machine_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>

#include "platform/codepage/codepage.h"
#include "platform/machine/system_text.h"
#include "platform/machine/toml_guard.h"
#include "toml++/toml.h"

namespace volsum::machine {
namespace {

// The limit for texts that set no tighter one (a drive's label has 11, fs_type 8), applied after
// conversion to the code page.
constexpr std::size_t kMaxText = 254;
// The number the format gives a drive that is not ready (machine-format.md, alloc_error).
constexpr std::uint16_t kNotReadyNumber = 21;

/// A fault key's value as the model holds it: 0 none, the not-ready number, or the number.
Fault faultOf(std::uint16_t number) {
  // Zero has to be caught first, since Fault's bool looks at the kind alone and numbered(0) would
  // count as a fault. A file's 21 becomes NotReady with number 0, while 5 becomes Numbered with 5.
  if (number == 0) return Fault{};
  if (number == kNotReadyNumber) return Fault::notReady();
  return Fault::numbered(number);
}

/// Thrown inside the parser only; turned into the refusal line at its edge.
struct Refusal {
  std::size_t line;
  std::string key;
  // Made of fixed wording and limits, never of the file's own text; only key carries that, which
  // is why key alone goes through refusalQuote when the line is put together.
  std::string what;
};

// Where the value begins. Unknown keys are refused at the key's own line instead, and missing ones
// at the table that lacks them.
std::size_t lineOf(const toml::node& node) { return node.source().begin.line; }

/// A key's full name ("drive.C.label"), spelt out only when a refusal names it.
struct KeyPath {
  // Views only: the strings behind prefix and name must outlive the KeyPath. Callers keep the
  // prefix in a local string and take the name from the parsed tree, so nothing is allocated for
  // keys that are accepted.
  std::string_view prefix;
  std::string_view name;
  std::string_view joint = ".";
  std::string str() const {
    std::string s;
    s.reserve(prefix.size() + joint.size() + name.size());
    s.append(prefix).append(joint).append(name);
    return s;
  }
};

// Good for one read(): the model is built up in a member and moved out at the end. A Refusal
// thrown midway leaves with no model handed over, so a half-read file never gives partial figures.
class Reader {
 public:
  // Keeps a reference, so the parsed table must outlive the Reader.
  explicit Reader(const toml::table& root) : root_(root) {}

  MachineModel read() {
    // The table is walked in the order of its sorted keys, not of the file. Of several faults the
    // one reported is the first met here, which need not be the topmost in the file.
    for (auto&& [key, node] : root_) {
      const std::string name(key.str());
      if (name == "machine") {
        readMachine(tableAt(node, name));
      } else if (name == "drive") {
        // Read after [machine]: the DOS defaults depend on it.
      } else if (name == "dos_redirection") {
        readRedirections(node, name);
      } else {
        throw Refusal{key.source().begin.line, name, "unknown key"};
      }
    }
    // A file without a drive table is accepted and fills no drive slot.
    if (const toml::node* drives = root_.get("drive")) {
      for (auto&& [key, node] : tableAt(*drives, "drive")) {
        readDrive(std::string(key.str()), key.source().begin.line, node);
      }
    }
    // The explicit move is needed because a member is not moved from on return by itself; without
    // it the whole model would be copied.
    return std::move(model_);
  }

 private:
  // The table returned belongs to the parsed tree and lives as long as the root.
  static const toml::table& tableAt(const toml::node& node, const std::string& key) {
    const toml::table* table = node.as_table();
    if (table == nullptr) throw Refusal{lineOf(node), key, "expected a table"};
    return *table;
  }

  static std::string text(const toml::node& node, const KeyPath& key,
                          std::size_t maxBytes = kMaxText) {
    const auto* value = node.as_string();
    if (value == nullptr) throw Refusal{lineOf(node), key.str(), "expected text"};
    // Refused rather than replaced, and before conversion, which keeps the model's rule that a
    // drive's texts hold no control characters.
    if (hasControlCharacter(value->get())) {
      throw Refusal{lineOf(node), key.str(), "control character in text"};
    }
    // The file is UTF-8; the model holds the programs' code page, and the limits count its
    // bytes, one a character.
    std::string s = codepage::fromUtf8(value->get());
    if (s.size() > maxBytes) {
      throw Refusal{lineOf(node), key.str(), "longer than " + std::to_string(maxBytes) + " bytes"};
    }
    return s;
  }

  // Nothing is converted: 1 or "true" in quotes is refused.
  static bool boolean(const toml::node& node, const KeyPath& key) {
    const auto* value = node.as_boolean();
    if (value == nullptr) throw Refusal{lineOf(node), key.str(), "expected true or false"};
    return value->get();
  }

  static std::uint32_t integer(const toml::node& node, const KeyPath& key, std::uint32_t max) {
    const auto* value = node.as_integer();
    if (value == nullptr) throw Refusal{lineOf(node), key.str(), "expected an integer"};
    const std::int64_t n = value->get();
    // Compared as signed 64-bit before narrowing. With max 4294967295, a value of 4294967296 is
    // refused here instead of wrapping to 0, and -1 does not turn into a huge count.
    if (n < 0 || n > static_cast<std::int64_t>(max)) {
      throw Refusal{lineOf(node), key.str(), "out of range (0 to " + std::to_string(max) + ")"};
    }
    return static_cast<std::uint32_t>(n);
  }

  static std::uint16_t integer16(const toml::node& node, const KeyPath& key) {
    // The cast loses nothing, as integer() has already refused whatever is above the maximum
    // given.
    return static_cast<std::uint16_t>(integer(node, key, 0xFFFF));
  }

  static std::uint8_t integer8(const toml::node& node, const KeyPath& key) {
    return static_cast<std::uint8_t>(integer(node, key, 0xFF));
  }

  // Keys left out keep the defaults of MachineInfo.
  void readMachine(const toml::table& table) {
    for (auto&& [key, node] : table) {
      const std::string_view name = key.str();
      const KeyPath full{"machine", name};
      if (name == "description") {
        model_.info.description = text(node, full);
      } else if (name == "dos_long_names") {
        model_.info.longNames = boolean(node, full);
      } else if (name == "dos_extended_free") {
        model_.info.extendedFree = boolean(node, full);
      } else {
        throw Refusal{key.source().begin.line, full.str(), "unknown key"};
      }
    }
  }

  void readRedirections(const toml::node& node, const std::string& keyName) {
    const toml::array* array = node.as_array();
    if (array == nullptr) throw Refusal{lineOf(node), keyName, "expected an array of tables"};
    std::size_t index = 0;
    for (const toml::node& element : *array) {
      // Elements are counted from 0, so the second entry's faults read "dos_redirection[1].local".
      const std::string prefix = keyName + "[" + std::to_string(index++) + "]";
      const toml::table& table = tableAt(element, prefix);
      Redirection entry;
      // Presence is tracked apart from the value, because an empty text is accepted and would look
      // the same as a key left out. A missing type needs no flag: Redirection starts with 4.
      bool haveLocal = false;
      bool haveNetwork = false;
      for (auto&& [key, value] : table) {
        const std::string_view name = key.str();
        const KeyPath full{prefix, name};
        if (name == "local") {
          entry.local = text(value, full);
          haveLocal = true;
        } else if (name == "network") {
          entry.network = text(value, full);
          haveNetwork = true;
        } else if (name == "type") {
          entry.type = integer8(value, full);
        } else {
          throw Refusal{key.source().begin.line, full.str(), "unknown key"};
        }
      }
      if (!haveLocal) throw Refusal{lineOf(element), prefix + ".local", "missing key"};
      if (!haveNetwork) throw Refusal{lineOf(element), prefix + ".network", "missing key"};
      model_.info.redirections.push_back(std::move(entry));
    }
  }

  // Matched exactly and in lower case; "Local" is refused.
  static Attach attachFrom(const toml::node& node, const KeyPath& key) {
    const std::string value = text(node, key);
    if (value == "local") return Attach::Local;
    if (value == "remote") return Attach::Remote;
    if (value == "chardev") return Attach::CharDev;
    if (value == "pseudodev") return Attach::PseudoDev;
    if (value == "none") return Attach::None;
    throw Refusal{lineOf(node), key.str(), "expected local, remote, chardev, pseudodev or none"};
  }

  // Gathers every key first and checks afterwards what involves two of them, since the order in
  // which keys arrive says nothing about which partner is already known.
  void readDrive(const std::string& letterKey, std::size_t keyLine, const toml::node& node) {
    const std::string prefix = "drive." + letterKey;
    // The size test comes first so that an empty quoted key is refused before its first character
    // is looked at. "c" and "CD" end here too.
    if (letterKey.size() != 1 || letterKey[0] < 'A' || letterKey[0] > 'Z') {
      throw Refusal{keyLine, prefix, "not a drive letter (C to Z, upper case)"};
    }
    if (letterKey[0] < 'C') {
      throw Refusal{keyLine, prefix, "drives A: and B: are never asked for"};
    }
    const toml::table& table = tableAt(node, prefix);
    FileDrive result;
    Drive& drive = result.drive;
    drive.letter = letterKey[0];
    std::optional<std::uint16_t> attachError;
    // These nodes are kept so that a later check can name the line of the value at fault; where
    // the key was not given, the line of the drive's own key stands in.
    const toml::node* dosNode = nullptr;
    const toml::node* sectorsNode = nullptr;
    const toml::node* unitsFreeNode = nullptr;
    for (auto&& [key, value] : table) {
      const std::string_view name = key.str();
      const KeyPath full{prefix, name};
      if (name == "attach") {
        drive.attach = attachFrom(value, full);
      } else if (name == "fs") {
        drive.fs = text(value, full);
      } else if (name == "data") {
        drive.data = text(value, full);
      } else if (name == "label") {
        drive.label = text(value, full, 11);
      } else if (name == "serial") {
        drive.serial = integer(value, full, 0xFFFFFFFFu);
      } else if (name == "removable") {
        drive.removable = boolean(value, full);
      } else if (name == "bytes_per_sector") {
        result.geometry.bytesPerSector = integer16(value, full);
      } else if (name == "sectors_per_unit") {
        result.geometry.sectorsPerUnit = integer(value, full, 0xFFFFFFFFu);
        sectorsNode = &value;
      } else if (name == "units_total") {
        result.geometry.unitsTotal = integer(value, full, 0xFFFFFFFFu);
      } else if (name == "units_free") {
        result.geometry.unitsFree = integer(value, full, 0xFFFFFFFFu);
        unitsFreeNode = &value;
      } else if (name == "attach_error") {
        attachError = integer16(value, full);
      } else if (name == "label_error") {
        drive.labelFault = faultOf(integer16(value, full));
      } else if (name == "ioctl_error") {
        drive.removableFault = faultOf(integer16(value, full));
      } else if (name == "alloc_error") {
        result.allocFault = faultOf(integer16(value, full));
      } else if (name == "open_error") {
        drive.openFault = faultOf(integer16(value, full));
      } else if (name == "dos") {
        dosNode = &value;
      } else {
        throw Refusal{key.source().begin.line, full.str(), "unknown key"};
      }
    }
    drive.attachFault = faultOf(attachError.value_or(0));
    // An attach_error of 0 counts as none given. So attach "none" alone answers NoDrive, while
    // "none" with attach_error 5 keeps Numbered 5.
    if (drive.attach == Attach::None && !drive.attachFault) {
      drive.attachFault = Fault::noDrive();  // as for a letter without a drive
    }
    const Geometry& g = result.geometry;
    // Equal counts pass: a wholly free volume is valid.
    if (g.unitsFree > g.unitsTotal) {
      throw Refusal{unitsFreeNode ? lineOf(*unitsFreeNode) : keyLine, prefix + ".units_free",
                    "exceeds units_total"};
    }
    // Widened before multiplying, as a 32-bit product would wrap: 512 * 8388608 is exactly 2^32
    // and would come out as 0, passing the check. One sector fewer gives 4294966784, which is
    // allowed.
    const std::uint64_t unitBytes = static_cast<std::uint64_t>(g.bytesPerSector) * g.sectorsPerUnit;
    if (unitBytes > 0xFFFFFFFFull) {
      throw Refusal{sectorsNode ? lineOf(*sectorsNode) : keyLine, prefix + ".sectors_per_unit",
                    "an allocation unit of 2^32 bytes or more"};
    }
    if (dosNode != nullptr) drive.overrides = readDos(*dosNode, prefix + ".dos");
    // The 16-bit free-space answer has one 16-bit word for sectors per unit, so 65536 cannot be
    // derived into it and free16 must supply the words. The overrides therefore have to be read
    // before this check.
    if (g.sectorsPerUnit > 0xFFFF && !drive.overrides.freeWords) {
      throw Refusal{sectorsNode ? lineOf(*sectorsNode) : keyLine, prefix + ".sectors_per_unit",
                    "above 65535 needs dos.free16"};
    }
    // Slots count from 'A': C goes to 2 and Z to 25, and 0 and 1 get nothing since those letters
    // were refused above.
    model_.drives[static_cast<std::size_t>(drive.letter - 'A')] = std::move(result);
  }

  // A key that is present sets its optional even when the value is false, 0 or "", so an override
  // to "no" stays distinct from no override.
  static AnswerOverrides readDos(const toml::node& node, const std::string& prefix) {
    AnswerOverrides given;
    for (auto&& [key, value] : tableAt(node, prefix)) {
      const std::string_view name = key.str();
      const KeyPath full{prefix, name};
      if (name == "remote") {
        given.remote = boolean(value, full);
      } else if (name == "removable_al") {
        given.removableCode = integer8(value, full);
      } else if (name == "label") {
        given.label = text(value, full);
      } else if (name == "media_id") {
        const std::string id = text(value, full);
        // Compared as text, so the quotes are required: a bare 48 is refused as not text, and a
        // bare 08 is not a TOML integer at all.
        if (id == "48") {
          given.mediaForms = MediaForms::Both;
        } else if (id == "08") {
          given.mediaForms = MediaForms::OlderOnly;
        } else if (id == "none") {
          given.mediaForms = MediaForms::Neither;
        } else {
          throw Refusal{lineOf(value), full.str(), "expected \"48\", \"08\" or \"none\""};
        }
      } else if (name == "media_id_al") {
        given.mediaFailCode = integer8(value, full);
      } else if (name == "fs_type") {
        given.fsType = text(value, full, 8);
      } else if (name == "redirect") {
        given.redirect = text(value, full);
      } else if (name == "extended_free") {
        given.extendedFree = boolean(value, full);
      } else if (name == "free16") {
        const toml::array* array = value.as_array();
        if (array == nullptr || array->size() != 4) {
          throw Refusal{lineOf(value), full.str(), "expected an array of four integers"};
        }
        std::array<std::uint16_t, 4> words{};
        const std::string whole = full.str();
        for (std::size_t k = 0; k < 4; ++k) {
          const std::string element = "[" + std::to_string(k) + "]";
          // The empty joint makes a refusal read "free16[2]" rather than "free16.[2]". Elements of
          // another type or above 65535 are refused one by one.
          words[k] = integer16((*array)[k], KeyPath{whole, element, ""});
        }
        given.freeWords = words;
      } else {
        throw Refusal{key.source().begin.line, full.str(), "unknown key"};
      }
    }
    return given;
  }

  const toml::table& root_;
  MachineModel model_;
};

}  // namespace

// Gives either a model or a refusal and leaves the stamp at its default, as only the text is known
// here; readMachineFile adds the stamp.
MachineFileRead parseMachineText(const std::string& text, const std::string& name) {
  MachineFileRead result;
  try {
    // The parser's handling of some non-ASCII characters in malformed places is undefined.
    // So no non-ASCII character may stand outside its strings and comments, and the structure
    // is parsed first from an ASCII shadow of the text (same bytes, same lines).
    // (A text all ASCII has nothing to look for.)
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (const auto bare = ascii ? std::nullopt : firstBareNonAscii(text)) {
      result.refusal = "machine file " + name + ":" + std::to_string(*bare) +
                       ": not valid TOML: a non-ASCII character outside a string or comment";
      return result;
    }
    // Run only for the exception it may throw: malformed structure stops here, before the real
    // characters reach the parser, and the line it reports fits the real text. The table itself is
    // dropped.
    if (!ascii) (void)toml::parse(asciiShadow(text), name);
    const toml::table root = toml::parse(text, name);
    result.model = Reader(root).read();
  } catch (const toml::parse_error& error) {
    result.refusal =
        "machine file " + name + ":" + std::to_string(error.source().begin.line) +
        ": not valid TOML: " + refusalQuote(error.description(), 2 * kRefusalQuoteBytes);
  } catch (const Refusal& refusal) {
    result.refusal = "machine file " + name + ":" + std::to_string(refusal.line) + ": " +
                     refusalQuote(refusal.key) + ": " + refusal.what;
  }
  // The refusal names things the file wrote; it must not carry the file's control bytes.
  result.refusal = cleanSystemText(result.refusal);
  return result;
}

// Cleaned before measuring, so the limit applies to what is shown. The dots of a cut text come on
// top of maxBytes.
std::string refusalQuote(std::string_view text, std::size_t maxBytes) {
  const std::string clean = cleanSystemText(text);
  if (clean.size() <= maxBytes) return clean;
  return cutText(clean, maxBytes) + "...";
}

namespace {

// Size and modification time can survive a rewrite, since a tool may set the latter back. The
// change time moves with such a setting, and device and inode tell a file that was renamed into
// place.
FileStamp stampOf(const struct stat& st) {
  return FileStamp{true,
                   static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
                   static_cast<std::uint64_t>(st.st_dev),
                   static_cast<std::uint64_t>(st.st_ino)};
}

/// One read of the whole file: its text and stamp, whether nothing changed while it was read,
/// or the refusal when it cannot be read at all.
struct OneRead {
  std::string text;
  FileStamp stamp;
  bool steady = false;
  std::string refusal;
};

OneRead readOnce(const std::string& path, const MachineFileReading& how, int read) {
  OneRead result;
  // The hooks enclose the read: this one runs before the open, the other before the closing stamp,
  // so a change made in either is seen as a real one would be.
  if (how.beforeRead) how.beforeRead(read);
  // Opened without blocking, so that a FIFO with no writer cannot hold the program, and
  // refused unless it is a regular file: a directory, a FIFO or a device is no machine file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.refusal = cleanSystemText("machine file " + path + ": " + std::strerror(errno));
    return result;
  }
  struct stat st {};
  // Asked of the descriptor, not the path, so the file checked is the very one read even if the
  // name is given to another meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    result.refusal = cleanSystemText("machine file " + path + ": not a regular file");
    return result;
  }
  const FileStamp before = stampOf(st);
  // The size is checked before anything is read, and again while reading: the file may grow.
  const std::string tooLarge =
      cleanSystemText("machine file " + path + ": larger than " +
                      std::to_string(kMaxMachineFileBytes / (1024 * 1024)) + " MiB");
  if (st.st_size > static_cast<off_t>(kMaxMachineFileBytes)) {
    ::close(fd);
    result.refusal = tooLarge;
    return result;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal arriving before any data is no failure; the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      result.refusal = cleanSystemText("machine file " + path + ": " + std::strerror(error));
      return result;
    }
    if (n == 0) break;
    result.text.append(buffer, static_cast<std::size_t>(n));
    // Tested after appending, so the text overshoots the limit by at most one buffer before the
    // read is given up.
    if (result.text.size() > kMaxMachineFileBytes) {
      ::close(fd);
      result.refusal = tooLarge;
      return result;
    }
  }
  if (how.afterRead) how.afterRead(read);
  // The descriptor tells of writes to the file that was read; the look by path below tells whether
  // the name still leads to it.
  const bool same = ::fstat(fd, &st) == 0 && stampOf(st) == before;
  ::close(fd);
  result.stamp = before;
  // The same file, untouched, still at the path, and all of it read.
  result.steady = same && fileStampOf(path) == before &&
                  static_cast<std::int64_t>(result.text.size()) == before.size;
  return result;
}

// The real-time clock, because file times are on that scale and the two are subtracted.
std::int64_t wallClockNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

// Follows symbolic links, as the open in readOnce does, so both stamps describe the same target.
// Any failure, not only a missing file, gives the default stamp.
FileStamp fileStampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileStamp{};
  return stampOf(st);
}

MachineFileRead readMachineFile(const std::string& path, const MachineFileReading& how) {
  // A file rewritten in place ("cat new > file") is for a while a shorter file that may well be
  // valid and give wrong figures: it is taken only once it has stood still for a moment.
  std::optional<std::string> refusedText;
  // Every try counts, whether it ended unsteady, changed during the wait or gave a refused text,
  // so a file written without pause cannot hold the program here for ever.
  for (int read = 0; read < how.reads; ++read) {
    OneRead once = readOnce(path, how, read);
    // A file that cannot be read is refused at once, without another try. Its stamp is still the
    // default, as readOnce sets it only after its last refusal.
    if (!once.refusal.empty()) return MachineFileRead{std::nullopt, once.refusal, once.stamp};
    if (!once.steady) continue;
    // An empty text has its own settling time: rewriting in place truncates first, so empty is
    // what a reader sees before the first write.
    const std::int64_t settleNs =
        std::chrono::nanoseconds(once.text.empty() ? how.emptySettle : how.settle).count();
    // The later of the two, since a modification time copied from an older file would make a fresh
    // change look old.
    const std::int64_t changed = std::max(once.stamp.mtimeNs, once.stamp.ctimeNs);
    const std::int64_t age = (how.nowNs ? how.nowNs() : wallClockNs()) - changed;
    // With a settling time of 200 ms, an age of 50 ms waits 150 ms more. An age of -3 s waits just
    // 200 ms, where the plain difference would give 3.2 s.
    if (age < settleNs) {
      // Changed a moment ago (or in the future, by a clock that differs): wait, look again.
      const std::int64_t wait = age < 0 ? settleNs : settleNs - age;
      if (how.pause) {
        how.pause(std::chrono::nanoseconds(wait));
      } else {
        std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
      }
      // An unchanged stamp is enough; the age is not measured again, or a file dated in the future
      // would be put off on every try.
      if (fileStampOf(path) != once.stamp) continue;
    }
    MachineFileRead result = parseMachineText(once.text, path);
    result.stamp = once.stamp;
    if (result.model) return result;
    // A refused text may be a file caught between two writes on a file system whose times are
    // too coarse to show them: refused when it reads the same twice.
    if (refusedText && *refusedText == once.text) return result;
    // Kept for the next try, so refusing a text for its content takes at least two reads. A
    // different text in between replaces it and the comparison starts over.
    refusedText = std::move(once.text);
  }
  // Reached when the tries run out with no text accepted or refused twice; the default stamp goes
  // with it, as no one version of the file was settled on.
  return MachineFileRead{std::nullopt,
                         cleanSystemText("machine file " + path + ": still changing after " +
                                         std::to_string(how.reads) + " reads"),
                         FileStamp{}};
}

}  // namespace volsum::machine
