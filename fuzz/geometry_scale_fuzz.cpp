// The geometry of a volume from its counts against the search it replaced (every candidate
// factor tried, platform/machine/geometry_scale_reference.h): the same figures for any counts.
// Byte 0 picks the fragment size, byte 1 how the counts are made, byte 2 a shift of the
// blocks; then up to three 8-byte numbers a, b, c (missing bytes are 0). The counts are made
// so that their gcd is often large and of many kinds (a common factor, a full or an empty
// volume, a gcd of two large factors), which is where the two ways of finding the unit differ
// in their paths.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/machine/geometry_scale.h"
#include "platform/machine/geometry_scale_reference.h"

namespace {

std::uint64_t word(const std::uint8_t* data, std::size_t size, std::size_t at) {
  std::uint64_t value = 0;
  if (at < size) std::memcpy(&value, data + at, std::min<std::size_t>(8, size - at));
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace volsum::machine;
  if (size < 3) return 0;
  const std::uint64_t a = word(data, size, 3);
  const std::uint64_t b = word(data, size, 11);
  const std::uint64_t c = word(data, size, 19);
  static constexpr std::uint64_t kFragments[] = {1, 512, 1024, 2048, 4096, 65536, 1u << 23};
  const std::uint8_t pick = data[0] & 15;
  const std::uint64_t fragment = pick < std::size(kFragments) ? kFragments[pick]
                                 : pick < 14                  ? c & 0xFFFFFFFF
                                                              : c;
  std::uint64_t blocks = a >> (data[2] & 63);
  std::uint64_t available = b;
  switch (data[1] & 7) {
    case 0:
      break;  // as given (more than the total is taken as the total)
    case 1:
      available = 0;
      break;
    case 2:
      available = blocks;
      break;
    case 3:
      available = blocks - (b & 0xFFFF);
      break;
    case 7: {
      // The gcd the product of b's two halves (two large factors, often primes' products),
      // times a small multiple: the range of units then lands near one of them.
      const std::uint64_t g = ((b & 0xFFFFFFFF) | 1) * ((b >> 32) | 1);
      const std::uint64_t most = ~0ull / g;
      const std::uint64_t times = 1 + (a >> (data[2] & 63)) % std::min<std::uint64_t>(most, 4096);
      blocks = g * times;
      available = g * ((c >> 8) % times);
      break;
    }
    default: {
      // Both counts multiples of g = b >> shift, of up to 64 bits.
      const std::uint64_t g = (b >> (data[1] >> 2)) | 1;
      const std::uint64_t units = blocks / g;
      blocks = units * g;
      available = (units == 0 ? 0 : (c >> 8) % units) * g;
    }
  }
  const bool cd = (data[0] & 16) != 0;
  const Geometry fast = scaleGeometry(fragment, blocks, available, cd);
  const Geometry slow = reference::scaleGeometry(fragment, blocks, available, cd);
  if (fast.bytesPerSector != slow.bytesPerSector || fast.sectorsPerUnit != slow.sectorsPerUnit ||
      fast.unitsTotal != slow.unitsTotal || fast.unitsFree != slow.unitsFree) {
    std::abort();
  }
  return 0;
}
