#pragma once
#include <cstdint>

#include "core/big_size.h"
#include "texts/program.h"

inline namespace VOLSUM_PROGRAM {

/// Row k (0 ≤ k ≤ 61) is the pair (2^k div 10^9, 2^k mod 10^9), billions part first.
extern const std::uint32_t powerOfTwoTable[62][2];

/// The operations on byte counts, using only 32-bit unsigned arithmetic and one double
/// division, and the totals computation. Holds no data; one heap instance per run.
/// Operands are passed by pointer, sources first, destination last.
class SizeCalculator {
 public:
  /// 1 when x < y, 2 when x = y, 3 when x > y; never 0.
  std::int32_t compare(const BigSize* x, const BigSize* y);
  /// dst := src; returns 0.
  std::int32_t assign(const BigSize* src, BigSize* dst);
  /// dst := dst + src; a sum beyond 2^64 - 1 stays at 2^64 - 1 (never wraps to a small,
  /// wrong total); returns 0.
  std::int32_t add(const BigSize* src, BigSize* dst);
  /// dst := a × b, exact; returns 0.
  std::int32_t multiply32(std::uint32_t a, std::uint32_t b, BigSize* dst);
  /// dst.high := value div 10^9, dst.low := value mod 10^9; exact below 4294967296 × 10^9.
  /// From there on the pair is (4294967295, 999999999), a count too large for any cell.
  std::int32_t toDecimalPair(const BigSize* value, BigSize* dst);
  /// a / b for a ≥ b, from the 32 leading bits of a and the bits of b at the same places.
  /// When that divisor word is zero the result is +infinity (no division is made).
  double ratio(const BigSize* a, const BigSize* b);
  /// Sizes, totals, largest local drives and remote count over the process's DiskSurvey.
  void computeTotals();
};

}  // namespace VOLSUM_PROGRAM
