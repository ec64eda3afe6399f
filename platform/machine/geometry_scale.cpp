#include "platform/machine/geometry_scale.h"

#include <algorithm>

#include "platform/machine/least_divisor.h"

namespace volsum::machine {
namespace {

constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;
__extension__ typedef unsigned __int128 Wide;

/// Splits a unit of unitBytes (< 2^32) into bytes per sector (16 bits) × sectors per unit.
Geometry splitUnit(std::uint64_t unitBytes, bool cdSectors) {
  Geometry g;
  std::uint64_t sector = 0;
  if (cdSectors && unitBytes % 2048 == 0) {
    sector = 2048;
  } else if (unitBytes % 512 == 0) {
    sector = 512;
  } else if (unitBytes <= 0xFFFF) {
    sector = unitBytes;
  } else {
    // An odd unit size: the largest divisor that fits 16 bits keeps the unit exact. It is
    // unitBytes over the least divisor that leaves at most 0xFFFF (unitBytes itself at worst).
    sector = unitBytes / leastDivisorBetween(unitBytes, (unitBytes + 0xFFFE) / 0xFFFF, unitBytes);
  }
  g.bytesPerSector = static_cast<std::uint16_t>(sector);
  g.sectorsPerUnit = static_cast<std::uint32_t>(unitBytes / sector);
  return g;
}

}  // namespace

// How a volume is rounded: a unit starts as one fragment. When the fragment count does not fit
// 32 bits, the unit grows to m fragments, m the smallest factor that makes the count fit and
// divides both the total and the free fragment counts (exact figures), looked for up to 2^20
// past the least factor that makes the count fit (the figures have always been chosen so).
// When no such m keeps the unit below 2^32 bytes, m is the smallest power of two that makes
// the count fit, and both counts are rounded down to whole units: capacity and free space are
// then understated by less than one unit each, never overstated. A fragment of 2^32 bytes or
// more (no real file system has one) is reported as a unit of 2^32 - 512 bytes with the counts
// scaled down to match. m comes from the counts' gcd: its small factors, and the divisors of
// the rest looked for only in the range; well under a microsecond for most counts (what the
// costliest cost: least_divisor.h).
Geometry scaleGeometry(std::uint64_t fragmentSize, std::uint64_t blocks, std::uint64_t available,
                       bool cdSectors) {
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
    // Rounded up without overflow: a volume without a limit reports nearly 2^64 blocks.
    const std::uint64_t least = blocks / kMax32 + (blocks % kMax32 != 0 ? 1 : 0);
    const std::uint64_t largest = kMax32 / fragmentSize;  // unit must stay below 2^32 bytes
    // The m that divide both counts are the divisors of their gcd (gcd(blocks, 0) = blocks):
    // the least in the range, from the gcd's factors, rather than every m of it tried.
    const std::uint64_t last = std::min(largest, least + (1u << 20) - 1);
    const std::uint64_t exact =
        least <= last ? leastDivisorBetween(greatestCommonDivisor(blocks, available), least, last)
                      : 0;
    if (exact != 0) {
      factor = exact;
    } else {
      factor = 1;
      while (factor < least) factor *= 2;
      // A power of two past the limit: the largest unit below 2^32 bytes, counts capped.
      if (factor > largest) factor = std::max<std::uint64_t>(largest, 1);
    }
  }
  const std::uint64_t unitBytes = fragmentSize * factor;
  Geometry g = splitUnit(unitBytes, cdSectors);
  g.unitsTotal = static_cast<std::uint32_t>(std::min(blocks / factor, kMax32));
  g.unitsFree = static_cast<std::uint32_t>(std::min(available / factor, kMax32));
  return g;
}

}  // namespace volsum::machine
