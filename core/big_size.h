#pragma once
#include <cstdint>

#include "texts/program.h"

inline namespace VOLSUM_PROGRAM {

/// An unsigned 64-bit byte count held as two 32-bit words: value = high × 2^32 + low.
/// Constructed as zero; copied word by word. All arithmetic goes through SizeCalculator.
struct BigSize {
  std::uint32_t high;  ///< value div 2^32
  std::uint32_t low;   ///< value mod 2^32

  BigSize() { clear(); }
  BigSize(std::uint32_t h, std::uint32_t l) : high(h), low(l) {}
  /// Sets both words to zero.
  void clear() {
    high = 0;
    low = 0;
  }
};

}  // namespace VOLSUM_PROGRAM
