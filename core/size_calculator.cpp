#include "core/size_calculator.h"

#include <limits>

inline namespace VOLSUM_PROGRAM {

// Row k holds 2^k as a decimal pair; toDecimalPair sums the rows of the set bits.
const std::uint32_t powerOfTwoTable[62][2] = {
    {0u, 1u},                   // 2^0
    {0u, 2u},                   // 2^1
    {0u, 4u},                   // 2^2
    {0u, 8u},                   // 2^3
    {0u, 16u},                  // 2^4
    {0u, 32u},                  // 2^5
    {0u, 64u},                  // 2^6
    {0u, 128u},                 // 2^7
    {0u, 256u},                 // 2^8
    {0u, 512u},                 // 2^9
    {0u, 1024u},                // 2^10
    {0u, 2048u},                // 2^11
    {0u, 4096u},                // 2^12
    {0u, 8192u},                // 2^13
    {0u, 16384u},               // 2^14
    {0u, 32768u},               // 2^15
    {0u, 65536u},               // 2^16
    {0u, 131072u},              // 2^17
    {0u, 262144u},              // 2^18
    {0u, 524288u},              // 2^19
    {0u, 1048576u},             // 2^20
    {0u, 2097152u},             // 2^21
    {0u, 4194304u},             // 2^22
    {0u, 8388608u},             // 2^23
    {0u, 16777216u},            // 2^24
    {0u, 33554432u},            // 2^25
    {0u, 67108864u},            // 2^26
    {0u, 134217728u},           // 2^27
    {0u, 268435456u},           // 2^28
    {0u, 536870912u},           // 2^29
    {1u, 73741824u},            // 2^30
    {2u, 147483648u},           // 2^31
    {4u, 294967296u},           // 2^32
    {8u, 589934592u},           // 2^33
    {17u, 179869184u},          // 2^34
    {34u, 359738368u},          // 2^35
    {68u, 719476736u},          // 2^36
    {137u, 438953472u},         // 2^37
    {274u, 877906944u},         // 2^38
    {549u, 755813888u},         // 2^39
    {1099u, 511627776u},        // 2^40
    {2199u, 23255552u},         // 2^41
    {4398u, 46511104u},         // 2^42
    {8796u, 93022208u},         // 2^43
    {17592u, 186044416u},       // 2^44
    {35184u, 372088832u},       // 2^45
    {70368u, 744177664u},       // 2^46
    {140737u, 488355328u},      // 2^47
    {281474u, 976710656u},      // 2^48
    {562949u, 953421312u},      // 2^49
    {1125899u, 906842624u},     // 2^50
    {2251799u, 813685248u},     // 2^51
    {4503599u, 627370496u},     // 2^52
    {9007199u, 254740992u},     // 2^53
    {18014398u, 509481984u},    // 2^54
    {36028797u, 18963968u},     // 2^55
    {72057594u, 37927936u},     // 2^56
    {144115188u, 75855872u},    // 2^57
    {288230376u, 151711744u},   // 2^58
    {576460752u, 303423488u},   // 2^59
    {1152921504u, 606846976u},  // 2^60
    {2305843009u, 213693952u},  // 2^61
};

namespace {

constexpr std::uint32_t kBillion = 1000000000u;

// Adds (h, l) into the pair (H, L), keeping L below 10^9.
void addDecimalRow(std::uint32_t h, std::uint32_t l, std::uint32_t& pairHigh,
                   std::uint32_t& pairLow) {
  pairHigh += h;
  if (l >= kBillion - pairLow) {
    pairHigh += 1;
    pairLow = pairLow + l - kBillion;
  } else {
    pairLow += l;
  }
}

// The upper word of x shifted left by n (0 … 31) as a 64-bit value.
std::uint32_t upperWordShifted(const BigSize* x, unsigned n) {
  if (n == 0) return x->high;
  return (x->high << n) | (x->low >> (32u - n));
}

unsigned leadingZeros(std::uint32_t word) {
  unsigned n = 0;
  for (std::uint32_t mask = 0x80000000u; mask != 0 && (word & mask) == 0; mask >>= 1) ++n;
  return n;
}

}  // namespace

std::int32_t SizeCalculator::compare(const BigSize* x, const BigSize* y) {
  if (x->high != y->high) return x->high < y->high ? 1 : 3;
  if (x->low == y->low) return 2;
  return x->low < y->low ? 1 : 3;
}

std::int32_t SizeCalculator::assign(const BigSize* src, BigSize* dst) {
  dst->high = src->high;
  dst->low = src->low;
  return 0;
}

std::int32_t SizeCalculator::add(const BigSize* src, BigSize* dst) {
  const std::uint32_t carry = src->low > 0xFFFFFFFFu - dst->low ? 1u : 0u;
  // A wrapped total would be listed as a small, exact-looking number: volumes that report
  // (almost) 2^64 bytes exist (file systems without a limit), so the sum stays at the top.
  const std::uint32_t room = 0xFFFFFFFFu - dst->high;
  if (src->high > room || (src->high == room && carry == 1u)) {
    dst->high = 0xFFFFFFFFu;
    dst->low = 0xFFFFFFFFu;
    return 0;
  }
  dst->high = dst->high + src->high + carry;
  dst->low = dst->low + src->low;
  return 0;
}

std::int32_t SizeCalculator::multiply32(std::uint32_t a, std::uint32_t b, BigSize* dst) {
  BigSize multiplicand(0, a);
  BigSize sum;
  for (unsigned bit = 0; bit < 32; ++bit) {
    if ((b >> bit) & 1u) add(&multiplicand, &sum);
    multiplicand.high = (multiplicand.high << 1) | (multiplicand.low >> 31);
    multiplicand.low <<= 1;
  }
  return assign(&sum, dst);
}

std::int32_t SizeCalculator::toDecimalPair(const BigSize* value, BigSize* dst) {
  // From 4294967296 × 10^9 on the billions part no longer fits its word (and bits 30 and 31
  // of the high word lie beyond the table): a count that large, which a volume can report,
  // gets the largest pair, whose text is too long for every cell and so shows as overflow.
  if (value->high >= kBillion) {
    dst->high = 0xFFFFFFFFu;
    dst->low = kBillion - 1;
    return 0;
  }
  std::uint32_t pairHigh = 0;
  std::uint32_t pairLow = 0;
  for (unsigned k = 0; k < 32; ++k) {
    if ((value->low >> k) & 1u) {
      addDecimalRow(powerOfTwoTable[k][0], powerOfTwoTable[k][1], pairHigh, pairLow);
    }
  }
  for (unsigned j = 0; j < 30; ++j) {
    if ((value->high >> j) & 1u) {
      addDecimalRow(powerOfTwoTable[32 + j][0], powerOfTwoTable[32 + j][1], pairHigh, pairLow);
    }
  }
  dst->high = pairHigh;
  dst->low = pairLow;
  return 0;
}

double SizeCalculator::ratio(const BigSize* a, const BigSize* b) {
  std::uint32_t dividend = a->low;
  std::uint32_t divisor = b->low;
  if (a->high != 0) {
    const unsigned n = leadingZeros(a->high);
    dividend = upperWordShifted(a, n);
    divisor = upperWordShifted(b, n);
  }
  // A zero divisor word (b = 0, or b smaller than a by about 2^32 or more) is the limit of the
  // quotient: +infinity. The gauge reads that as "all space used".
  if (divisor == 0) return std::numeric_limits<double>::infinity();
  return static_cast<double>(dividend) / static_cast<double>(divisor);
}

}  // namespace VOLSUM_PROGRAM
