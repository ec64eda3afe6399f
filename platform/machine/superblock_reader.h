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

/// Reads the superblock of device for a type read here; nullopt when the type is not one of
/// them, the device cannot be read or the superblock is not that type's (libblkid decides).
std::optional<Superblock> readOwnSuperblock(const std::string& device, std::string_view mountType);

}  // namespace volsum::machine
