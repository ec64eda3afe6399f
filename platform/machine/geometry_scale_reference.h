#pragma once
// For tests only: scaleGeometry as it was before its exact unit was found from the factors of
// the counts (534101c), every candidate factor tried from the least one up. It takes up to
// milliseconds; the programs never call it. The tests and the fuzz target hold the fast one
// to it, field by field.

#include <algorithm>
#include <cstdint>

#include "platform/machine/machine.h"

namespace volsum::machine::reference {

inline Geometry splitUnit(std::uint64_t unitBytes, bool cdSectors) {
  Geometry g;
  std::uint64_t sector = 0;
  if (cdSectors && unitBytes % 2048 == 0) {
    sector = 2048;
  } else if (unitBytes % 512 == 0) {
    sector = 512;
  } else if (unitBytes <= 0xFFFF) {
    sector = unitBytes;
  } else {
    for (sector = 0xFFFF; sector > 1 && unitBytes % sector != 0; --sector) {
    }
  }
  g.bytesPerSector = static_cast<std::uint16_t>(sector);
  g.sectorsPerUnit = static_cast<std::uint32_t>(unitBytes / sector);
  return g;
}

inline Geometry scaleGeometry(std::uint64_t fragmentSize, std::uint64_t blocks,
                              std::uint64_t available, bool cdSectors = false) {
  constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;
  __extension__ typedef unsigned __int128 Wide;
  available = std::min(available, blocks);
  if (fragmentSize == 0 || blocks == 0) {
    Geometry empty;
    empty.bytesPerSector = 512;
    return empty;
  }
  if (fragmentSize > kMax32) {
    const Wide unit = kMax32 - 511;
    const Wide total = static_cast<Wide>(fragmentSize) * blocks / unit;
    const Wide free = static_cast<Wide>(fragmentSize) * available / unit;
    Geometry g = splitUnit(kMax32 - 511, false);
    g.unitsTotal = static_cast<std::uint32_t>(std::min<Wide>(total, kMax32));
    g.unitsFree = static_cast<std::uint32_t>(std::min<Wide>(free, kMax32));
    return g;
  }
  std::uint64_t factor = 1;
  if (blocks > kMax32) {
    const std::uint64_t least = blocks / kMax32 + (blocks % kMax32 != 0 ? 1 : 0);
    const std::uint64_t largest = kMax32 / fragmentSize;
    std::uint64_t exact = 0;
    for (std::uint64_t m = least; m <= largest && m < least + (1u << 20); ++m) {
      if (blocks % m == 0 && available % m == 0) {
        exact = m;
        break;
      }
    }
    if (exact != 0) {
      factor = exact;
    } else {
      factor = 1;
      while (factor < least) factor *= 2;
      if (factor > largest) factor = std::max<std::uint64_t>(largest, 1);
    }
  }
  const std::uint64_t unitBytes = fragmentSize * factor;
  Geometry g = splitUnit(unitBytes, cdSectors);
  g.unitsTotal = static_cast<std::uint32_t>(std::min(blocks / factor, kMax32));
  g.unitsFree = static_cast<std::uint32_t>(std::min(available / factor, kMax32));
  return g;
}

}  // namespace volsum::machine::reference
