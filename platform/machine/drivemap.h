#pragma once
// The drivemap command: which host volume is which drive letter, for people on Linux.

#include <string>
#include <vector>

#include "platform/machine/host_machine.h"
#include "platform/machine/machine.h"

namespace volsum::machine {

/// One line per volume, in letter order, volumes beyond Z: last:
/// "C:  /  EXT4  /dev/vda  ready", and after it "  label: " and the whole label when the volume
/// has one. Code-page text as the model holds it, no control character;
/// whoever shows it converts it for its display.
std::string driveMapText(const HostMachine& machine);
/// The same lines for any list of host-style volumes (another machine's, from its metrics).
std::string volumeMapText(const std::vector<HostDrive>& volumes);

/// One line per visible mount of a mount table that gets no letter although it is no pseudo
/// file system, no bound file and no other mount of a lettered volume, and why:
/// "--  /mnt/fat  FUSEFAT  /srv/fat.img  left out: no device behind it" (a FUSE file system
/// over an image file, or any other without a device), "... left out: an image file system"
/// (squashfs and the like). Once per device, in mount-point order. Code-page text, as
/// driveMapText.
std::string leftOutText(const std::vector<MountEntry>& mounts);

/// A mount leftOutText lists, in the host's own spelling (UTF-8 as the system gives it, not yet
/// cleaned): its mount point, source, file-system type as the listing names it, and why it has
/// no letter ("no device behind it", "an image file system").
struct LeftOutMount {
  std::string mountPoint;
  std::string source;
  std::string type;
  std::string reason;
};
/// leftOutText's line of one such mount: "--  /mnt/fat  FUSEFAT  /srv/fat.img  left out: ...".
std::string leftOutLine(const LeftOutMount& mount);
/// The mounts leftOutText lists, in its order.
std::vector<LeftOutMount> leftOutMounts(const MountList& mounts);
/// The same, the mounts' mountPointOrder given.
std::vector<LeftOutMount> leftOutMounts(const MountList& mounts,
                                        const std::vector<std::size_t>& byPoint);
/// Why a mount of the table gets no letter of its own although it is visible: the reasons of
/// leftOutMounts, or "a memory or pseudo file system", "an automount point", "a file mounted on
/// a file"; "" for a mount that is a volume (lettered, beyond Z:, or another mount of one).
std::string leftOutReason(const MountEntry& mount);

/// One line per drive of any machine (a machine file), in letter order:
/// "D:  HPFS  TOOLKIT  ready", the label's place taken by the remote name for a remote drive
/// and by "-" when empty. Code-page text, as driveMapText.
std::string machineMapText(Machine& machine);

/// What `drivemap --help` prints.
std::string driveMapUsage();

}  // namespace volsum::machine
