/*
 * Checks the two-word arithmetic against 128-bit integers. Values pass through make into a
 * BigSize, through a SizeCalculator operation, and back through value or a word-by-word
 * comparison. Fixed cases cover carries, the top of the range and the decimal limit; a seeded run
 * of a million pairs then repeats the comparison on operands chosen near those boundaries as well
 * as at random.
 */
#include "core/size_calculator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/test_support.h"

namespace {

using volsum::testing::u128;

u128 value(const BigSize& b) { return (static_cast<u128>(b.high) << 32) | b.low; }
// Takes the low 64 bits of v; anything above them is lost, so callers have to stay below 2^64.
BigSize make(u128 v) {
  return BigSize(static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v));
}
constexpr std::uint32_t kMax = 0xFFFFFFFFu;

TEST(PowerOfTwoTable, EveryRowIsTheDecimalPairOfItsPower) {
  for (unsigned k = 0; k < 62; ++k) {
    const u128 v = static_cast<u128>(1) << k;
    EXPECT_EQ(powerOfTwoTable[k][0], static_cast<std::uint32_t>(v / 1000000000u)) << k;
    EXPECT_EQ(powerOfTwoTable[k][1], static_cast<std::uint32_t>(v % 1000000000u)) << k;
  }
  // Literal rows guard against a mistake shared by the table and the arithmetic above: 2^40 is
  // 1,099,511,627,776.
  EXPECT_EQ(powerOfTwoTable[40][0], 1099u);
  EXPECT_EQ(powerOfTwoTable[40][1], 511627776u);
  EXPECT_EQ(powerOfTwoTable[61][0], 2305843009u);
}

TEST(SizeCalculator, EdgeCases) {
  SizeCalculator c;
  struct Compare {
    BigSize x, y;
    int expected;
  };
  for (const Compare& t : {Compare{{0, 5}, {1, 0}, 1}, Compare{{1, 0}, {0, kMax}, 3},
                           Compare{{7, 9}, {7, 9}, 2}, Compare{{0, 0}, {0, 0}, 2}}) {
    EXPECT_EQ(c.compare(&t.x, &t.y), t.expected);
  }

  struct Add {
    BigSize src, dst, expected;
  };
  // The first row carries 1 out of the low word; in the last, the carry has no room in the high
  // word, so the sum stays at the top.
  for (const Add& t : {Add{{0, 1}, {0, kMax}, {1, 0}}, Add{{2, 3}, {5, 7}, {7, 10}},
                       Add{{0, 1}, {kMax, kMax}, {kMax, kMax}}}) {
    BigSize dst = t.dst;
    EXPECT_EQ(c.add(&t.src, &dst), 0);
    EXPECT_EQ(dst.high, t.expected.high);
    EXPECT_EQ(dst.low, t.expected.low);
  }

  struct Multiply {
    std::uint32_t a, b;
    BigSize expected;
  };
  // (2^32 - 1)^2 is 2^64 - 2^33 + 1, which splits into kMax - 1 and 1.
  for (const Multiply& t :
       {Multiply{kMax, kMax, {kMax - 1, 1}}, Multiply{65524, 2048, {0, 134193152}},
        Multiply{0, kMax, {0, 0}}, Multiply{kMax, 0, {0, 0}}}) {
    // A nonzero start shows that multiply32 overwrites its destination, whereas add accumulates
    // into it.
    BigSize dst(9, 9);
    EXPECT_EQ(c.multiply32(t.a, t.b, &dst), 0);
    EXPECT_EQ(dst.high, t.expected.high) << t.a << " x " << t.b;
    EXPECT_EQ(dst.low, t.expected.low) << t.a << " x " << t.b;
  }

  struct Decimal {
    u128 v;
    std::uint32_t billions, rest;
  };
  // At 1,000,000,000 the rest must roll over to 0 and raise the billions; 2^32 is 4,294,967,296,
  // hence 4 and 294967296.
  for (const Decimal& t :
       {Decimal{0, 0, 0}, Decimal{999999999, 0, 999999999}, Decimal{1000000000, 1, 0},
        Decimal{2000000000, 2, 0}, Decimal{static_cast<u128>(1) << 32, 4, 294967296},
        Decimal{9999999999999ull, 9999, 999999999}}) {
    const BigSize v = make(t.v);
    BigSize pair;
    EXPECT_EQ(c.toDecimalPair(&v, &pair), 0);
    EXPECT_EQ(pair.high, t.billions);
    EXPECT_EQ(pair.low, t.rest);
  }

  struct Ratio {
    BigSize a, b;
    double expected;
  };
  // In the last row the high word of a has 30 leading zeros, so both values shift by 30 and the
  // division is 2^31 by 2^30.
  for (const Ratio& t :
       {Ratio{{3, 17}, {3, 17}, 1.0}, Ratio{{0, 100}, {0, 25}, 4.0}, Ratio{{2, 0}, {1, 0}, 2.0}}) {
    EXPECT_DOUBLE_EQ(c.ratio(&t.a, &t.b), t.expected);
  }
}

TEST(SizeCalculator, RatioWithAZeroDivisorWordIsInfinity) {
  SizeCalculator c;
  const BigSize zero;
  const BigSize big(0x80000000u, 0);
  const BigSize tiny(0, 0x7FFFFFFFu);  // vanishes in the 32 leading bits of big
  const BigSize small(0, 5);
  EXPECT_TRUE(std::isinf(c.ratio(&big, &zero)));
  EXPECT_TRUE(std::isinf(c.ratio(&big, &tiny)));
  EXPECT_TRUE(std::isinf(c.ratio(&small, &zero)));
  // Even 0 / 0 gives infinity and not NaN, because ratio tests the divisor before it divides.
  EXPECT_TRUE(std::isinf(c.ratio(&zero, &zero)));
}

// Volumes of 4 EiB and more exist on paper (file systems without a limit report them): their
// counts, and sums of them, must never come out as small numbers.
TEST(SizeCalculator, CountsBeyondTheDecimalPairShowAsTheLargestPair) {
  SizeCalculator c;
  // The first value has a high word of exactly 1,000,000,000, the smallest that toDecimalPair
  // answers with the fixed pair.
  for (const u128 x : {static_cast<u128>(4294967296ull) * 1000000000u, static_cast<u128>(1) << 62,
                       (static_cast<u128>(1) << 62) + 5000000000000000u, static_cast<u128>(1) << 63,
                       (static_cast<u128>(1) << 64) - 1}) {
    const BigSize v = make(x);
    BigSize pair;
    c.toDecimalPair(&v, &pair);
    EXPECT_EQ(pair.high, kMax) << static_cast<unsigned long long>(x);
    EXPECT_EQ(pair.low, 999999999u);
  }
  // One byte less is computed through the table and arrives at the same pair, so the result does
  // not jump at the limit.
  const BigSize below = make(static_cast<u128>(4294967296ull) * 1000000000u - 1);
  BigSize pair;
  c.toDecimalPair(&below, &pair);
  EXPECT_EQ(pair.high, kMax);
  EXPECT_EQ(pair.low, 999999999u);  // the exact answer just below the limit
}

TEST(SizeCalculator, SumsStopAtTheTopInsteadOfWrapping) {
  SizeCalculator c;
  const u128 top = (static_cast<u128>(1) << 64) - 1;
  // A volume without a limit (about 2^64 bytes) and a 20 TB disk.
  const u128 unlimited = static_cast<u128>(4294963200u) * 4294967295u;
  struct Sum {
    u128 a, b;
  };
  // The fifth row overflows by the high words alone, without a carry. The last two must not be
  // clipped: the sixth carries into the high word and gives 0xFFFFFFFF00000000, the seventh lands
  // exactly on the top.
  for (const Sum& t :
       {Sum{unlimited, 20000000000000u}, Sum{top, 1}, Sum{top, top},
        Sum{static_cast<u128>(1) << 63, static_cast<u128>(1) << 63},
        Sum{(static_cast<u128>(0xFFFFFFFFu) << 32), static_cast<u128>(1) << 32},
        Sum{(static_cast<u128>(0xFFFFFFFEu) << 32) | 0xFFFFFFFFu, 1}, Sum{top - 1, 1}}) {
    BigSize sum = make(t.a);
    const BigSize more = make(t.b);
    c.add(&more, &sum);
    EXPECT_EQ(value(sum), std::min(t.a + t.b, top)) << static_cast<unsigned long long>(t.a);
  }
}

TEST(SizeCalculator, MultiplesOfABillionHaveNoRest) {
  SizeCalculator c;
  // m runs 0, 1, 4, 13, 40 and so on. A rest of exactly 10^9 must become 0 with one more billion.
  for (u128 m = 0; m < 4294967296ull; m = m * 3 + 1) {
    const BigSize v = make(m * 1000000000u);
    BigSize pair;
    c.toDecimalPair(&v, &pair);
    EXPECT_EQ(pair.high, static_cast<std::uint32_t>(m));
    EXPECT_EQ(pair.low, 0u);
  }
}

// Operands drawn so that the word boundaries come up often.
u128 interestingValue(std::mt19937_64& rng) {
  static const u128 kSpecial[] = {0,
                                  1,
                                  kMax,
                                  static_cast<u128>(kMax) + 1,
                                  static_cast<u128>(kMax) + 2,
                                  1000000000,
                                  999999999,
                                  static_cast<u128>(1000000000) * 4294967295u,
                                  static_cast<u128>(1000000000) * 4294967296u - 1,
                                  (static_cast<u128>(1) << 62) - 1,
                                  (static_cast<u128>(1) << 64) - 1};
  switch (rng() % 6) {
    case 0:
      return kSpecial[rng() % std::size(kSpecial)];
    case 1:  // near a special value
      // For 0 the subtraction can wrap below zero; the caller's reduction modulo 2^64 turns -2
      // into 2^64 - 2, again a boundary value.
      return kSpecial[rng() % std::size(kSpecial)] + (rng() % 5) - 2;
    case 2:  // a multiple of 10^9, with or without a small rest
      return static_cast<u128>(rng() % 4294967296ull) * 1000000000u + rng() % 3;
    case 3:  // a 32-bit value
      return rng() & kMax;
    case 4:  // random magnitude
      return rng() >> (rng() % 64);
    default:
      return rng();
  }
}

TEST(SizeCalculator, AgreesWithWideArithmeticOnAMillionPairs) {
  SizeCalculator c;
  std::mt19937_64 rng(20261222);
  const u128 wrap = static_cast<u128>(1) << 64;
  const u128 decimalLimit = static_cast<u128>(4294967296ull) * 1000000000u;
  for (int i = 0; i < 1000000; ++i) {
    const u128 x = interestingValue(rng) % wrap;
    const u128 y = interestingValue(rng) % wrap;
    const BigSize bx = make(x);
    const BigSize by = make(y);

    ASSERT_EQ(c.compare(&bx, &by), x < y ? 1 : (x == y ? 2 : 3));

    BigSize sum = by;
    c.add(&bx, &sum);
    ASSERT_EQ(value(sum), std::min(x + y, wrap - 1));

    BigSize copy;
    c.assign(&bx, &copy);
    ASSERT_EQ(value(copy), x);

    const auto a = static_cast<std::uint32_t>(x);
    // The shift of 0 to 32 varies the length of b, so short and long multipliers both occur.
    const auto b = static_cast<std::uint32_t>(y >> (rng() % 33));
    BigSize product;
    c.multiply32(a, b, &product);
    ASSERT_EQ(value(product), static_cast<u128>(a) * b);

    BigSize pair;
    c.toDecimalPair(&bx, &pair);
    if (x < decimalLimit) {
      ASSERT_EQ(pair.high, static_cast<std::uint32_t>(x / 1000000000u)) << i;
      ASSERT_EQ(pair.low, static_cast<std::uint32_t>(x % 1000000000u)) << i;
    } else {
      ASSERT_EQ(pair.high, kMax) << i;
      ASSERT_EQ(pair.low, 999999999u) << i;
    }

    const u128 big = x > y ? x : y;
    const u128 small = x > y ? y : x;
    const BigSize ba = make(big);
    const BigSize bb = make(small);
    // Reference: the 32 leading bits of the larger value and the same bits of the smaller.
    unsigned shift = 0;
    while ((big >> shift) > kMax) ++shift;
    // Shifting right until the value fits 32 bits matches the left shift in ratio: 2^33 needs a
    // shift of 2 and yields 2^31 either way.
    const auto dividend = static_cast<std::uint32_t>(big >> shift);
    const auto divisor = static_cast<std::uint32_t>(small >> shift);
    const double r = c.ratio(&ba, &bb);
    if (divisor == 0) {
      ASSERT_TRUE(std::isinf(r));
    } else {
      // Exact equality holds here, because both sides divide the same two 32-bit integers, which a
      // double represents exactly.
      ASSERT_EQ(r, static_cast<double>(dividend) / static_cast<double>(divisor)) << i;
    }
  }
}

}  // namespace
