#include "platform/machine/superblock_reader.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/codepage/utf8.h"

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

// exFAT keeps its label in the root directory, not in the boot sector: a label entry (type
// 0x83) holds up to 11 UTF-16 characters. The boot sector says where the directory lies.
constexpr std::size_t kBootSectorSize = 512;
constexpr unsigned char kExfatLabelEntry = 0x83;
constexpr std::size_t kExfatEntrySize = 32;
constexpr std::size_t kExfatLabelChars = 11;
/// How much of the root directory is looked through for the label (it is near the start): at
/// most this many clusters, and this many bytes of each.
constexpr int kExfatDirectoryClusters = 16;
constexpr std::size_t kExfatClusterBytesRead = 64 * 1024;

std::uint64_t le64(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint64_t>(le32(b, at)) |
         (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

bool readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  return ::pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

/// UTF-16LE code units as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8OfUtf16(const std::uint16_t* units, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    codepage::appendUtf8(out, static_cast<char32_t>(c));
  }
  return out;
}

/// The label entry's text, looked for in the root directory's first clusters; "" when there is
/// none (or the directory cannot be read).
std::string exfatLabel(int fd, std::span<const unsigned char> boot) {
  const unsigned sectorShift = boot[108];
  const unsigned clusterShift = boot[109];
  if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift) return {};
  const std::uint64_t sector = std::uint64_t{1} << sectorShift;
  const std::uint64_t clusterBytes = sector << clusterShift;
  const std::uint64_t fatStart = le32(boot, 80) * sector;
  const std::uint64_t heapStart = le32(boot, 88) * sector;
  const std::uint32_t clusterCount = le32(boot, 92);
  std::uint32_t cluster = le32(boot, 96);
  std::vector<unsigned char> bytes(std::min<std::uint64_t>(clusterBytes, kExfatClusterBytesRead));
  for (int visited = 0; visited < kExfatDirectoryClusters; ++visited) {
    // Clusters are numbered from 2; anything outside the heap ends the walk.
    if (cluster < 2 || cluster - 2 >= clusterCount) return {};
    const std::uint64_t at = heapStart + std::uint64_t{cluster - 2} * clusterBytes;
    if (!readAt(fd, bytes.data(), bytes.size(), at)) return {};
    for (std::size_t e = 0; e + kExfatEntrySize <= bytes.size(); e += kExfatEntrySize) {
      const unsigned char type = bytes[e];
      if (type == 0) return {};  // the end of the directory
      if (type != kExfatLabelEntry) continue;
      std::uint16_t units[kExfatLabelChars];
      const std::size_t count = std::min<std::size_t>(bytes[e + 1], kExfatLabelChars);
      for (std::size_t i = 0; i < count; ++i) {
        units[i] = static_cast<std::uint16_t>(le16(bytes, e + 2 + 2 * i));
      }
      return utf8OfUtf16(units, count);
    }
    if (bytes.size() < clusterBytes) return {};  // a huge cluster: its start is all we look at
    unsigned char next[4];
    if (!readAt(fd, next, sizeof next, fatStart + std::uint64_t{cluster} * 4)) return {};
    cluster = le32(next, 0);
  }
  return {};
}

/// What the boot sector of a FUSE block volume shows, for the types read here (exFAT); nullopt
/// for any other, which libblkid then looks at.
std::optional<Superblock> readFuseBlock(int fd) {
  std::array<unsigned char, kBootSectorSize> boot{};
  if (!readAt(fd, boot.data(), boot.size(), 0)) return std::nullopt;
  if (std::memcmp(boot.data() + 3, "EXFAT   ", 8) != 0) return std::nullopt;
  if (boot[510] != 0x55 || boot[511] != 0xAA) return std::nullopt;
  // A volume length of 0 or a byte-per-sector shift out of range: not a usable exFAT.
  if (le64(boot, 72) == 0 || boot[108] < 9 || boot[108] > 12) return std::nullopt;
  Superblock result;
  result.type = "exfat";
  result.version = std::to_string(boot[105]) + "." + std::to_string(boot[104]);
  result.label = exfatLabel(fd, boot);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The serial as libblkid writes it: the 32-bit number in hexadecimal, split in halves.
  for (std::size_t i = 4; i-- > 0;) {
    if (i == 1) result.uuid.push_back('-');
    result.uuid.push_back(kDigits[boot[100 + i] >> 4]);
    result.uuid.push_back(kDigits[boot[100 + i] & 0xF]);
  }
  return result;
}

/// The UUID as the kernel gives it for any file system that keeps one (newer kernels): its
/// length and bytes.
struct KernelUuid {
  std::uint8_t length;
  std::uint8_t bytes[16];
};
constexpr unsigned long kGetFsUuid = _IOR(0x15, 0, KernelUuid);

}  // namespace

bool identityFromMount(std::string_view mountType) {
  return isExt(mountType) || mountType == "btrfs" || mountType == "xfs" || mountType == "f2fs";
}

std::optional<Superblock> readMountedIdentity(int fd, std::string_view mountType) {
  if (!identityFromMount(mountType)) return std::nullopt;
  std::array<unsigned char, FSLABEL_MAX> label{};
  if (::ioctl(fd, FS_IOC_GETFSLABEL, label.data()) != 0) return std::nullopt;
  KernelUuid uuid{};
  uuid.length = sizeof uuid.bytes;
  if (::ioctl(fd, kGetFsUuid, &uuid) != 0 || uuid.length != sizeof uuid.bytes) {
    return std::nullopt;
  }
  Superblock result;
  result.type = std::string(mountType);
  result.label = labelOf(std::span(label.data(), label.size() - 1));
  result.uuid = uuidOf(std::span(uuid.bytes, sizeof uuid.bytes));
  return result;
}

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
  if (mountType == "fuseblk") {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<Superblock> found = readFuseBlock(fd);
    ::close(fd);
    return found;
  }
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
