#include "platform/machine/superblock_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstring>

namespace volsum::machine {
namespace {

constexpr std::uint64_t kExtOffset = 1024;
constexpr std::size_t kExtSize = 0x164;
constexpr std::uint64_t kBtrfsOffset = 64 * 1024;
constexpr std::size_t kBtrfsSize = 0x12B + 256;
constexpr std::size_t kLargestSuperblock = 1024;
static_assert(kExtSize <= kLargestSuperblock && kBtrfsSize <= kLargestSuperblock);

bool isExt(std::string_view type) { return type == "ext2" || type == "ext3" || type == "ext4"; }

std::uint32_t le16(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t le32(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

/// A label field as libblkid gives it: up to the first NUL, trailing white space removed.
std::string labelOf(std::span<const unsigned char> field) {
  std::size_t n = 0;
  while (n < field.size() && field[n] != 0) ++n;
  while (n > 0 && std::isspace(field[n - 1]) != 0) --n;
  return std::string(reinterpret_cast<const char*>(field.data()), n);
}

/// A 16-byte UUID in the usual 8-4-4-4-12 lower-case form; empty when it is all zeros.
std::string uuidOf(std::span<const unsigned char> field) {
  static constexpr char kDigits[] = "0123456789abcdef";
  bool zero = true;
  for (const unsigned char byte : field.first(16)) zero = zero && byte == 0;
  if (zero) return {};
  std::string out;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[field[i] >> 4]);
    out.push_back(kDigits[field[i] & 0xF]);
  }
  return out;
}

std::optional<Superblock> parseExt(std::span<const unsigned char> sb) {
  if (sb.size() < kExtSize || le16(sb, 0x38) != 0xEF53) return std::nullopt;
  const std::uint32_t compat = le32(sb, 0x5C);
  const std::uint32_t incompat = le32(sb, 0x60);
  const std::uint32_t roCompat = le32(sb, 0x64);
  // A journal device, or a file system marked for testing, is something else to libblkid.
  constexpr std::uint32_t kJournalDevice = 0x8;
  constexpr std::uint32_t kTestFileSystem = 0x4;
  if ((incompat & kJournalDevice) != 0 || (le32(sb, 0x160) & kTestFileSystem) != 0) {
    return std::nullopt;
  }
  // What an ext3 driver does not know makes it ext4; a journal alone makes it ext3.
  constexpr std::uint32_t kExt3Incompat = 0x2 | 0x4 | 0x10;
  constexpr std::uint32_t kExt3RoCompat = 0x1 | 0x2 | 0x4;
  constexpr std::uint32_t kHasJournal = 0x4;
  Superblock result;
  if ((incompat & ~kExt3Incompat) != 0 || (roCompat & ~kExt3RoCompat) != 0) {
    result.type = "ext4";
  } else if ((compat & kHasJournal) != 0) {
    result.type = "ext3";
  } else {
    result.type = "ext2";
  }
  result.version = std::to_string(le32(sb, 0x4C)) + "." + std::to_string(le16(sb, 0x3E));
  result.label = labelOf(sb.subspan(0x78, 16));
  result.uuid = uuidOf(sb.subspan(0x68, 16));
  return result;
}

std::optional<Superblock> parseBtrfs(std::span<const unsigned char> sb) {
  static constexpr char kMagic[] = "_BHRfS_M";
  if (sb.size() < kBtrfsSize || std::memcmp(sb.data() + 0x40, kMagic, 8) != 0) {
    return std::nullopt;
  }
  Superblock result;
  result.type = "btrfs";
  result.label = labelOf(sb.subspan(0x12B, 256));
  result.uuid = uuidOf(sb.subspan(0x20, 16));
  return result;
}

}  // namespace

std::optional<SuperblockPlace> ownSuperblockPlace(std::string_view mountType) {
  if (isExt(mountType)) return SuperblockPlace{kExtOffset, kExtSize};
  if (mountType == "btrfs") return SuperblockPlace{kBtrfsOffset, kBtrfsSize};
  return std::nullopt;
}

std::optional<Superblock> parseOwnSuperblock(std::string_view mountType,
                                             std::span<const unsigned char> bytes) {
  if (isExt(mountType)) return parseExt(bytes);
  if (mountType == "btrfs") return parseBtrfs(bytes);
  return std::nullopt;
}

std::optional<Superblock> readOwnSuperblock(const std::string& device, std::string_view mountType) {
  const std::optional<SuperblockPlace> place = ownSuperblockPlace(mountType);
  if (!place) return std::nullopt;
  const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<unsigned char, kLargestSuperblock> buffer{};
  const ssize_t got = ::pread(fd, buffer.data(), place->size, static_cast<off_t>(place->offset));
  ::close(fd);
  if (got != static_cast<ssize_t>(place->size)) return std::nullopt;
  return parseOwnSuperblock(mountType, std::span(buffer.data(), place->size));
}

}  // namespace volsum::machine
