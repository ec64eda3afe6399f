/*
 * Reads a block device's type, version, label and UUID, turns such strings into a display name and
 * a 32-bit serial, and asks sysfs whether a device is removable. The direct superblock reader goes
 * first; libblkid is asked just when that reader gives no answer. The libblkid entry points sit in
 * one table, set up at most once and shared by later probes. Failure shows as empty fields, a zero
 * serial or false rather than as an error, so an empty result does not tell why nothing was found.
 */
#include "platform/machine/volume_identity.h"

#include <blkid.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string_view>

#include "platform/libraries/late_library.h"
#include "platform/machine/superblock_reader.h"

namespace volsum::machine {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  // std::toupper is undefined for negative values, so each byte goes through unsigned char first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The calls of libblkid this file makes. Only the fallback reader needs the library, so outside
// static programs it is loaded when that reader is first used (a program whose volumes the
// direct reader answers never loads it).
struct BlkidCalls {
  // decltype takes the signature from blkid.h without using the function, so these members create
  // no link dependency on the library.
  decltype(&blkid_new_probe_from_filename) newProbeFromFilename;
  decltype(&blkid_probe_enable_superblocks) enableSuperblocks;
  decltype(&blkid_probe_set_superblocks_flags) setSuperblocksFlags;
  decltype(&blkid_known_fstype) knownFstype;
  decltype(&blkid_probe_filter_superblocks_type) filterSuperblocksType;
  decltype(&blkid_do_safeprobe) doSafeprobe;
  decltype(&blkid_probe_lookup_value) lookupValue;
  decltype(&blkid_free_probe) freeProbe;
};

#ifdef VOLSUM_LIBBLKID_LINKED
const BlkidCalls* blkid() {
  // The initialisers are matched by position, so their order must stay that of the members of
  // BlkidCalls.
  static const BlkidCalls calls = {&blkid_new_probe_from_filename,
                                   &blkid_probe_enable_superblocks,
                                   &blkid_probe_set_superblocks_flags,
                                   &blkid_known_fstype,
                                   &blkid_probe_filter_superblocks_type,
                                   &blkid_do_safeprobe,
                                   &blkid_probe_lookup_value,
                                   &blkid_free_probe};
  return &calls;
}
#else
using libraries::findCall;

// Null when the library or one of its calls is missing: the fallback reader then finds nothing.
const BlkidCalls* loadBlkid() {
  void* library = libraries::openLibrary("libblkid.so.1");
  if (library == nullptr) return nullptr;
  // Static because the returned pointer outlives this call. A table left half filled by a failed
  // lookup is never handed out, since the chain below must succeed as a whole.
  static BlkidCalls calls{};
  if (findCall(library, "blkid_new_probe_from_filename", calls.newProbeFromFilename) &&
      findCall(library, "blkid_probe_enable_superblocks", calls.enableSuperblocks) &&
      findCall(library, "blkid_probe_set_superblocks_flags", calls.setSuperblocksFlags) &&
      findCall(library, "blkid_known_fstype", calls.knownFstype) &&
      findCall(library, "blkid_probe_filter_superblocks_type", calls.filterSuperblocksType) &&
      findCall(library, "blkid_do_safeprobe", calls.doSafeprobe) &&
      findCall(library, "blkid_probe_lookup_value", calls.lookupValue) &&
      findCall(library, "blkid_free_probe", calls.freeProbe)) {
    return &calls;  // kept loaded for the rest of the process
  }
  // Closing is right on this path only: the pointers in a complete table stay valid just as long
  // as the library is loaded.
  libraries::closeLibrary(library);
  return nullptr;
}

const BlkidCalls* blkid() {
  // The static initialiser runs once, even with several threads calling. A null result is
  // remembered too, so a failed load is not tried again.
  static const BlkidCalls* const calls = loadBlkid();
  return calls;
}
#endif

std::string lookup(const BlkidCalls& calls, blkid_probe probe, const char* name) {
  const char* value = nullptr;
  // The value belongs to the probe, so returning it as a std::string copies it before the probe is
  // freed. A tag the probe did not find gives an empty string.
  if (calls.lookupValue(probe, name, &value, nullptr) == 0 && value != nullptr) {
    return value;
  }
  return {};
}

std::string hexDigits(const std::string& uuid) {
  std::string digits;
  for (const char c : uuid) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  }
  return digits;
}

}  // namespace

Superblock probeSuperblock(const std::string& path, const std::string& mountType) {
  // An empty optional means the direct reader has no answer; a Superblock it does return is final,
  // even with empty fields.
  if (std::optional<Superblock> own = readOwnSuperblock(path, mountType)) return *own;
  return probeWithLibblkid(path, mountType);
}

Superblock probeWithLibblkid(const std::string& path, const std::string& mountType) {
  Superblock result;
  const BlkidCalls* calls = blkid();
  if (calls == nullptr) return result;
  blkid_probe probe = calls->newProbeFromFilename(path.c_str());
  if (probe == nullptr) return result;
  calls->enableSuperblocks(probe, 1);
  calls->setSuperblocksFlags(
      probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
  // Trying every known type reads and checks dozens of places on the device; the mount table
  // already says which one this is (fuseblk names none).
  std::string only = mountType == "msdos" ? "vfat" : mountType == "ntfs3" ? "ntfs" : mountType;
  // libblkid has its own type names, hence the mapping above. A name it does not know must not
  // become the filter, as nothing could match it then; such a mount is probed for every type
  // instead.
  if (!only.empty() && only != "fuseblk" && calls->knownFstype(only.c_str()) == 1) {
    char* names[] = {only.data(), nullptr};
    calls->filterSuperblocksType(probe, BLKID_FLTR_ONLYIN, names);
  }
  // Zero means exactly one usable result. Nothing found, conflicting signatures and read errors
  // are all nonzero and leave the fields empty.
  if (calls->doSafeprobe(probe) == 0) {
    result.type = lookup(*calls, probe, "TYPE");
    result.version = lookup(*calls, probe, "VERSION");
    result.label = lookup(*calls, probe, "LABEL");
    result.uuid = lookup(*calls, probe, "UUID");
  }
  calls->freeProbe(probe);
  return result;
}

std::string osFsName(const std::string& fstype, const Superblock& superblock) {
  if (fstype == "vfat" || fstype == "msdos") {
    // An empty version, as after a failed probe, also ends up as FAT.
    return superblock.version == "FAT32" ? "FAT32" : "FAT";
  }
  if (fstype == "iso9660" || fstype == "udf") return "CDFS";
  if (fstype == "cifs" || fstype == "smb3" || fstype == "smbfs") return "LAN";
  if (fstype == "nfs" || fstype == "nfs4") return "NFS";
  if (fstype == "ntfs" || fstype == "ntfs3") return "NTFS";
  // The mount type fuseblk hides the real file system, so the type found on the device decides.
  if (fstype == "fuseblk") {
    if (superblock.type == "ntfs") return "NTFS";
    if (!superblock.type.empty()) return upper(superblock.type);
    return "FUSEBLK";
  }
  // rfind with position 0 is a prefix test. "fuse.sshfs" gives SSHFS, while a bare "fuse." has
  // nothing after the dot and falls through to FUSE.
  if (fstype.rfind("fuse.", 0) == 0 && fstype.size() > 5) return upper(fstype.substr(5));
  return upper(fstype);
}

// The comparison is with the superblock name "ntfs"; a mount type such as "ntfs3" would take the
// first eight digits instead of the last. For "ntfs", 0123456789ABCDEF gives 0x89ABCDEF; a FAT id
// 1A2B-3C4D loses its hyphen and gives 0x1A2B3C4D.
std::uint32_t serialFromUuid(const std::string& type, const std::string& uuid) {
  std::string digits = hexDigits(uuid);
  if (digits.empty()) return 0;
  if (type == "ntfs" && digits.size() > 8) {
    digits = digits.substr(digits.size() - 8);
  } else if (digits.size() > 8) {
    digits.resize(8);
  }
  // There are one to eight hex digits here, so stoul cannot throw and the value fits 32 bits.
  return static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
}

bool mayBeRemovable(std::uint32_t major) {
  constexpr std::uint32_t kRamDisk = 1;
  constexpr std::uint32_t kLoop = 7;
  constexpr std::uint32_t kSoftwareRaid = 9;
  return major != kRamDisk && major != kLoop && major != kSoftwareRaid;
}

bool isRemovableDevice(std::uint32_t major, std::uint32_t minor, const std::string& sysfsRoot) {
  // Three calls a volume otherwise, more than the size question costs.
  if (!mayBeRemovable(major)) return false;
  const std::string device =
      sysfsRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  // A whole disk has the flag itself; a partition has none, its disk is the directory above.
  int fd = ::open((device + "/removable").c_str(), O_RDONLY | O_CLOEXEC);
  // The sysfs entry is a symbolic link, so ".." is taken from its target: from .../sda/sda1 it
  // leads to sda. Only a missing file causes the second try; other errors mean not removable.
  if (fd < 0 && errno == ENOENT)
    fd = ::open((device + "/../removable").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[4] = {};
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  // Accepts "1" alone or followed by a newline, so a longer number starting with 1 does not count.
  return got >= 1 && text[0] == '1' && (got == 1 || text[1] == '\n');
}

}  // namespace volsum::machine
