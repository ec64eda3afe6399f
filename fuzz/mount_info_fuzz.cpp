// The program's mountinfo reader against libmount's over mount tables in the kernel's format
// built from the input: each input line is "root|target|optional,fields|fstype|source|options",
// blanks in it written as the kernel escapes them and every other byte (backslashes, stray
// escapes, control bytes) as it comes. A field left empty ("||") is written empty, as the kernel
// writes an empty source (nothing between two spaces); one the line does not reach gets a
// plain value. Both readers must give the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_file.h"
#include "platform/machine/libmount_reader.h"
#include "platform/machine/mount_info.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

/// A field as the kernel writes it, blanks and line breaks escaped; `missing` when the input
/// line has no such part.
std::string field(const std::vector<std::string_view>& parts, std::size_t index,
                  const char* missing) {
  if (index >= parts.size()) return missing;
  const std::string_view raw = parts[index];
  std::string out;
  for (const char c : raw) {
    if (c == ' ') {
      out += "\\040";
    } else if (c == '\t') {
      out += "\\011";
    } else if (c == '\r' || c == '\0') {
      out += "\\012";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::string mountinfo(std::string_view input) {
  std::string text;
  unsigned id = 20;
  for (const std::string_view line : split(input, '\n')) {
    const std::vector<std::string_view> parts = split(line, '|');
    const unsigned char seed = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
    text += std::to_string(id) + " " + std::to_string(id == 20 ? 1 : 20) + " " +
            std::to_string(seed % 4 == 0 ? 0 : seed) + ":" + std::to_string(id * 7 % 300) + " " +
            field(parts, 0, "/") + " " + field(parts, 1, "/") + " rw,relatime";
    if (parts.size() > 2) {
      for (const std::string_view tag : split(parts[2], ',')) {
        if (!tag.empty()) text += ' ' + field({tag}, 0, "x");
      }
    }
    text += " - " + field(parts, 3, "ext4") + " " + field(parts, 4, "none") + " " +
            field(parts, 5, "rw") + "\n";
    ++id;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = mountinfo(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string path = volsum::fuzzing::writeScratchFile("volsum-fuzz-mountinfo-diff", text);
  if (path.empty()) return 0;

  using volsum::machine::MountEntry;
  const std::vector<MountEntry> ours = volsum::machine::parseMountInfo(text);
  const std::vector<MountEntry> theirs = volsum::machine::readMountTableWithLibmount(path);
  check(ours.size() == theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const MountEntry& a = ours[i];
    const MountEntry& b = theirs[i];
    check(a.target == b.target && a.source == b.source && a.fstype == b.fstype);
    check(a.root == b.root && a.major == b.major && a.minor == b.minor);
    check(a.network == b.network && a.pseudo == b.pseudo && a.mountId == b.mountId);
  }
  // Arbitrary text, not only the kernel's shape, must never trip the reader.
  volsum::machine::parseMountInfo(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
