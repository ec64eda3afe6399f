#pragma once
// Turning a statvfs answer into the allocation geometry the model answers with.

#include <cstdint>

#include "platform/machine/machine.h"

namespace volsum::machine {

/// The geometry of a volume of `blocks` blocks of `fragmentSize` bytes (f_frsize, f_blocks),
/// `available` of them free for users (f_bavail). Every field fits its width and a unit holds
/// less than 2^32 bytes. Capacity and free space are exact whenever some unit size allows
/// it; see the .cpp for how larger volumes are rounded. cdSectors: report 2048-byte sectors
/// when the unit allows (optical media).
Geometry scaleGeometry(std::uint64_t fragmentSize, std::uint64_t blocks, std::uint64_t available,
                       bool cdSectors = false);

}  // namespace volsum::machine
