#pragma once
// What the host tells about a volume beyond its mount: the file-system driver name the programs
// show, label and serial (libblkid), and whether the medium is removable (sysfs).

#include <cstdint>
#include <string>

#include "platform/machine/host_volumes.h"

namespace volsum::machine {

/// What libblkid found on a block device; empty fields when it found nothing.
struct Superblock {
  std::string type;     ///< "ext4", "vfat", "ntfs", ...
  std::string version;  ///< "FAT32", "FAT16", ... for vfat
  std::string label;
  std::string uuid;  ///< as libblkid prints it
};

/// What the block device at path holds: read directly for the types superblock_reader.h
/// knows, else probed with libblkid (no udev needed). Empty on failure. mountType (the
/// mount's file-system type) limits the probe to that type; "" tries every type.
Superblock probeSuperblock(const std::string& path, const std::string& mountType = "");

/// probeSuperblock with libblkid alone: the fallback, and the reference for the direct reader.
Superblock probeWithLibblkid(const std::string& path, const std::string& mountType = "");

/// The file-system driver name of a mount: upper case; ext4 EXT4, vfat FAT or FAT32, iso9660
/// and udf CDFS, cifs and smb3 LAN, nfs NFS, ntfs and ntfs3 (and fuseblk on NTFS) NTFS,
/// fuse.sub SUB, anything else upper-cased.
std::string osFsName(const std::string& fstype, const Superblock& superblock);

/// The 32-bit serial from libblkid's UUID: FAT's and NTFS's volume ids as they are (NTFS: the
/// low 32 bits of its 64-bit id), otherwise the first 32 bits of the UUID; 0 without one.
std::uint32_t serialFromUuid(const std::string& type, const std::string& uuid);

/// False for block devices whose driver never makes a removable disk: loop devices (major 7),
/// RAM disks (1) and software RAID (9), whose numbers are fixed. True for every other major
/// (SCSI disks, MMC, virtio, device mapper, partitions beyond 15, ...): those are asked.
bool mayBeRemovable(std::uint32_t major);

/// Whether the block device major:minor holds a removable medium (sysfs "removable", the whole
/// disk's flag for a partition), read below sysfsRoot (normally "/sys"); a device that cannot
/// be removable (see mayBeRemovable) is not looked up.
bool isRemovableDevice(std::uint32_t major, std::uint32_t minor,
                       const std::string& sysfsRoot = "/sys");

}  // namespace volsum::machine
