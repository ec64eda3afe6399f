#pragma once
// Label and UUID of the commonest local file systems, read from their superblocks directly:
// one read of a few bytes instead of a general probe that asks the device and sysfs a dozen
// questions first. Types not read here (and anything that does not look right) are left to
// libblkid.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine/volume_identity.h"

namespace volsum::machine {

/// Where the superblock read here lies on the device.
struct SuperblockPlace {
  std::uint64_t offset = 0;
  std::size_t size = 0;
};

/// The place of the superblock of a mount type read here (ext2, ext3, ext4, btrfs); nullopt
/// for every other type.
std::optional<SuperblockPlace> ownSuperblockPlace(std::string_view mountType);

/// Label, UUID, type and version as libblkid gives them, from the bytes at ownSuperblockPlace;
/// nullopt when the bytes are not that file system's superblock (or too few).
std::optional<Superblock> parseOwnSuperblock(std::string_view mountType,
                                             std::span<const unsigned char> bytes);

/// Whether the kernel tells the label and UUID of a mounted file system of this type from its
/// own copy of the superblock (ext2, ext3, ext4, btrfs, xfs, f2fs): asked through a handle of
/// the mount, no device is opened.
bool identityFromMount(std::string_view mountType);

/// Label and UUID of the file system the open directory fd is on, as the kernel holds them
/// (type: mountType); nullopt when the kernel does not tell both (an older kernel, or a type
/// that keeps no label there): then the device's superblock is the place to look.
std::optional<Superblock> readMountedIdentity(int fd, std::string_view mountType);

/// Reads the superblock of device for a type read here; nullopt when the type is not one of
/// them, the device cannot be read or the superblock is not that type's (libblkid decides).
/// A FUSE block volume (mount type "fuseblk") names no type: its boot sector is read, and an
/// exFAT volume's label looked for in its root directory; other types are left to libblkid.
std::optional<Superblock> readOwnSuperblock(const std::string& device, std::string_view mountType);

}  // namespace volsum::machine
