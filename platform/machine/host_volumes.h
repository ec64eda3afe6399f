#pragma once
// Which host mounts become drives, and with which letter: C: is "/", the other volumes follow
// in mount-point order, D: to Z:. Pure rules over a mount list, so they can be tested without
// mounting anything.

#include <cstdint>
#include <string>
#include <vector>

namespace volsum::machine {

/// One line of the mount table, as libmount reports it.
struct MountEntry {
  std::string target;  ///< mount point
  std::string source;  ///< device, server:/export, //server/share, ...
  std::string fstype;  ///< "ext4", "fuse.sshfs", "fuseblk", ...
  std::string root;    ///< the file system's directory mounted here
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  bool network = false;     ///< libmount counts it as a network file system
  bool pseudo = false;      ///< libmount counts it as a pseudo file system
  bool fileTarget = false;  ///< mounted on a file, not a directory (a bound file)
  int mountId = -1;         ///< the mount's id (mountinfo's first field); -1 when unknown
};

/// What kind of volume a mount is, for the letter rules and the queries.
enum class VolumeKind : std::uint8_t { Local, Optical, Network, None };

/// The kind of a mount: local (on a block device, fuseblk included), optical (iso9660, udf),
/// network (libmount's network types, FUSE network types, FUSE with a server source), or none
/// (pseudo and in-memory file systems, images such as squashfs, autofs triggers, a single file
/// bound onto another).
VolumeKind volumeKind(const MountEntry& mount);

/// True for FUSE mounts (fuse, fuse.*, fuseblk): their answers need a deadline.
bool isFuse(const std::string& fstype);

/// A mount that gets a place in the drive order.
struct HostVolume {
  MountEntry mount;
  VolumeKind kind = VolumeKind::Local;
  char letter = 0;  ///< 'C' … 'Z'; 0: no letter left (the 25th volume and beyond)
};

/// Picks the volumes of a mount table (in table order) and gives them letters: "/" first
/// whatever its type, then by mount point. A mount hidden under a later mount of the same
/// point gets no place, and each device appears once: at "/", else at its earliest mount of
/// the whole file system, else at its earliest mount (bind mounts give way to originals).
std::vector<HostVolume> assignLetters(const std::vector<MountEntry>& mounts);

/// Reads a mount table in mountinfo format with libmount (normally /proc/self/mountinfo).
/// Mount points of local block-device mounts are looked at to find bound files; network and
/// FUSE mount points are never touched (a stat could hang). Empty when the table cannot be read.
std::vector<MountEntry> readMountTable(const std::string& path);

}  // namespace volsum::machine
