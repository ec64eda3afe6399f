#pragma once
// Which host mounts become drives, and with which letter: C: is "/", the other volumes follow
// in mount-point order, D: to Z:. Pure rules over a mount list, so they can be tested without
// mounting anything.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace volsum::machine {

/// One line of the mount table.
struct MountEntry {
  std::string target;  ///< mount point
  std::string source;  ///< device, server:/export, //server/share, ...
  std::string fstype;  ///< "ext4", "fuse.sshfs", "fuseblk", ...
  std::string root;    ///< the file system's directory mounted here
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  bool network = false;      ///< a network file-system type (see isNetworkType)
  bool pseudo = false;       ///< a pseudo file-system type (see isPseudoType)
  bool fileTarget = false;   ///< mounted on a file, not a directory (a bound file)
  bool belowRemote = false;  ///< below a network or FUSE mount: reaching it could hang
  int mountId = -1;          ///< the mount's id (mountinfo's first field); -1 when unknown
};

/// What kind of volume a mount is, for the letter rules and the queries.
enum class VolumeKind : std::uint8_t { Local, Optical, Network, None };

/// The kind of a mount: local (on a device, see namesDevice; fuseblk included), optical (iso9660,
/// udf), network (network file-system types, FUSE network types, FUSE with a server source), or
/// none (pseudo and in-memory file systems, images such as squashfs, autofs triggers, a single file
/// bound onto another).
VolumeKind volumeKind(const MountEntry& mount);

/// True when a mount lives on a device: a block device's number, a source under /dev (not
/// /dev/fuse), or a file system that names its own pool (zfs). The major number alone is no
/// sign: btrfs and ZFS volumes always have major 0.
bool namesDevice(const MountEntry& mount);

/// True when a mount source is a device node: a path under /dev other than /dev/fuse.
bool isDeviceSource(const std::string& source);

/// True for FUSE mounts (fuse, fuse.*, fuseblk): their answers need a deadline.
bool isFuse(const std::string& fstype);

/// A mount that gets a place in the drive order.
struct HostVolume {
  MountEntry mount;
  VolumeKind kind = VolumeKind::Local;
  char letter = 0;  ///< 'C' … 'Z'; 0: no letter left (the 25th volume and beyond)
};

/// The mounts of a table where they stand: a vector of them, or the mounts of a vector of
/// volumes, read in place (nothing copied). It refers to the vector, which must outlive it.
class MountList {
 public:
  MountList(const std::vector<MountEntry>& mounts)  // NOLINT: stands for the vector
      : base_(&mounts), size_(mounts.size()), at_(&mountOf) {}
  MountList(const std::vector<HostVolume>& volumes)  // NOLINT: stands for the vector
      : base_(&volumes), size_(volumes.size()), at_(&volumeMountOf) {}
  std::size_t size() const { return size_; }
  const MountEntry& operator[](std::size_t i) const { return at_(base_, i); }

 private:
  static const MountEntry& mountOf(const void* base, std::size_t i) {
    return (*static_cast<const std::vector<MountEntry>*>(base))[i];
  }
  static const MountEntry& volumeMountOf(const void* base, std::size_t i) {
    return (*static_cast<const std::vector<HostVolume>*>(base))[i].mount;
  }
  const void* base_;
  std::size_t size_;
  const MountEntry& (*at_)(const void*, std::size_t);
};

/// A volume of a mount table: which mount (its index in the table), of what kind, with which
/// letter (0: none left).
struct LetterChoice {
  std::size_t index = 0;
  VolumeKind kind = VolumeKind::Local;
  char letter = 0;
};

/// The indices of a mount table in the letters' order of points: "/" first, then by mount
/// point (its bytes), the mounts of one point in table order.
std::vector<std::size_t> mountPointOrder(const MountList& mounts);

/// The volumes assignLetters picks, in its order, as indices into the table: for one who
/// keeps the table's strings (moving them out) rather than copying them.
std::vector<LetterChoice> chooseLetters(const MountList& mounts);
/// The same, the mounts' mountPointOrder given.
std::vector<LetterChoice> chooseLetters(const MountList& mounts,
                                        const std::vector<std::size_t>& order);

/// Picks the volumes of a mount table (in table order) and gives them letters: "/" first
/// whatever its type, then by mount point. A mount hidden under a later mount of the same
/// point gets no place, and each device appears once: at "/", else at its earliest mount of
/// the whole file system, else at its earliest mount (bind mounts give way to originals).
std::vector<HostVolume> assignLetters(const std::vector<MountEntry>& mounts);

/// Gives a mount table its "/" when it has none (a chroot, or any root that is not itself a
/// mount point): the file system holding "/", named after the mount whose device rootDevice
/// is, else after its file-system magic number (statfs's f_type).
void addMissingRoot(std::vector<MountEntry>& mounts, std::uint32_t rootMajor,
                    std::uint32_t rootMinor, std::int64_t magic);

/// The file-system type a statfs magic number stands for ("unknown" for one not known here).
std::string typeOfMagic(std::int64_t magic);

/// Reads a mount table in mountinfo format (normally /proc/self/mountinfo).
/// Mount points of local block-device mounts are looked at to find bound files; network and
/// FUSE mount points are never touched (a stat could hang). Empty when the table cannot be read.
/// The table as read: see addMissingRoot for a root that is not in it.
std::vector<MountEntry> readMountTable(const std::string& path);
/// The same from a table already open (read from its start).
std::vector<MountEntry> readOpenMountTable(int fd);

}  // namespace volsum::machine
