// The geometry of a volume from its counts, found from the factors of the counts, against the
// search it replaced (every candidate factor tried, kept as geometry_scale_reference.h): a
// table of counts through every branch, with the figures written out, and random counts of
// the kinds that reach each branch.
#include "platform/machine/geometry_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "platform/machine/geometry_scale_reference.h"
#include "platform/machine/least_divisor.h"

namespace volsum::machine {

// Found by argument-dependent lookup (beside Geometry): the tests' own, no program has them.
static bool operator==(const Geometry& a, const Geometry& b) {
  return a.bytesPerSector == b.bytesPerSector && a.sectorsPerUnit == b.sectorsPerUnit &&
         a.unitsTotal == b.unitsTotal && a.unitsFree == b.unitsFree;
}

[[maybe_unused]] static void PrintTo(const Geometry& g, std::ostream* out) {
  *out << g.bytesPerSector << " x " << g.sectorsPerUnit << ", " << g.unitsTotal << " units, "
       << g.unitsFree << " free";
}

namespace {

struct CountsCase {
  std::uint64_t fragmentSize, blocks, available;
  bool cdSectors;
  Geometry want;  // bytes per sector, sectors per unit, units, free units
};

// The comments name the path each row takes. "the range": the factors the unit may have,
// from the least that makes the count fit to 2^20 past it, none above 2^32 bytes.
constexpr CountsCase kCounts[] = {
    {0, 100, 50, false, {512, 0, 0, 0}},                 // no fragment size
    {4096, 0, 0, false, {512, 0, 0, 0}},                 // no blocks
    {1ull << 33, 10, 5, false, {512, 8388607, 20, 10}},  // a fragment of 2^32 bytes or more
    {4096, 2621440, 1000000, false, {512, 8, 2621440, 1000000}},  // fits 32 bits: a fragment
    {2048, 300000, 0, true, {2048, 1, 300000, 0}},                // optical: 2048-byte sectors
    {4096, 5368692716, 0, false, {512, 16, 2684346358, 0}},       // the least factor divides
    // The least factor (3) does not divide; 4 does, from the factors (2^32) of the gcd.
    {4096, 0x200000000, 0x100000000, false, {512, 32, 2147483648, 1073741824}},
    // XFS, 20 TiB: gcd 1, no exact unit; the counts rounded to units of 2 fragments.
    {4096, 5368692716, 5331253031, false, {512, 16, 2684346358, 2665626515}},
    {4096, 4294967297, 0, false, {512, 5128, 6700417, 0}},  // 641 x 6700417: 641 by trial
    // 3 x 5 x (1031 x 1033 x 1039): 5, what is left above the primes tried never split.
    {4096, 16598383455, 0, false, {512, 40, 3319676691, 0}},
    // 131071 x 1048573: split by Pollard's rho, 131071.
    {4096, 137437511683, 0, false, {512, 1048568, 1048573, 0}},
    // Strong pseudoprimes to the bases of the range below them: 48781 x 97561 (to 2, 7 and
    // 61) and 611557 x 1834669 (to 2, 13, 23 and 1662803), each split to its least factor.
    {4096, 4759123141, 0, false, {512, 390248, 97561, 0}},
    {4096, 1122004669633, 0, false, {512, 4892456, 1834669, 0}},
    // A prime of 34 bits, above the range: no exact unit, 4 fragments.
    {4096, 8589934609, 0, false, {512, 32, 2147483652, 0}},
    // 1048583 x 1048589, both just above the range: rounded to 512 fragments.
    {4096, 1099532599387, 1099532599387, false, {512, 4096, 2147524608, 2147524608}},
    // Byte-sized fragments (a remote page with odd byte figures).
    {1, 1999999999978, 0, false, {512, 1, 3906249999, 0}},              // 2 x a 40-bit prime
    {1, 2305843009213693951, 0, false, {512, 2097152, 2147483647, 0}},  // 2^61 - 1, prime
    // 149491 x 747451 x 34233211 (a strong pseudoprime to every base up to 23): none fits.
    {1, 3825123056546413051, 0, false, {512, 2097152, 3562423453, 0}},
    {1, 1099505336329, 0, false, {1, 1048573, 1048573, 0}},  // 1048573^2: the prime
    {1, 1100059052569, 0, false, {512, 1, 2148552837, 0}},   // 1048837^2: 5 past the range
    // 2097169 x 2147501129: the divisor is the last of the range (the least + 2^20 - 1)...
    {1, 4503672795203801, 0, false, {1, 2097169, 2147501129, 0}},
    // ... and in 2097169 x 2147499017 the one just past it: rounded to 2^21 bytes instead.
    {1, 4503668365982873, 0, false, {512, 4096, 2147516425, 0}},
    // 2^10 3^6 5^4 7^3 11^2 13 17 19: the least of its divisors above 18930977.
    {1, 81307923016320000, 0, false, {63750, 297, 4294338048, 0}},
    // Units of at most 1025 fragments: 1031 x 1033 x 1039 x 1049, every factor above the
    // range, is never split; and of at most 511: trial division stops at 521 (7 x ...).
    {4190212, 1160780282953, 0, false, {512, 4190212, 2267148990, 0}},
    {1ull << 23, 7745912279, 0, false, {512, 114688, 1106558897, 0}},
    // No unit of two fragments fits 32 bits: one fragment, the counts capped.
    {1ull << 31, 1ull << 33, 0, false, {512, 4194304, 4294967295, 0}},
    // Units of 400000 and 100000 bytes: the largest sector below 2^16 that divides, 50000.
    {100000, 3ull << 32, 0, false, {50000, 8, 3221225472, 0}},
    {100000, 17, 3, false, {50000, 2, 17, 3}},
    {1, 65537ull * 4294967291, 0, false, {1, 65537, 4294967291, 0}},  // a prime unit: 1-byte
    // No limit: the largest unit, 2^32 - 1 bytes, in sectors of 65535 (3 x 5 x 17 x 257).
    {1, ~0ull, ~0ull / 2, false, {65535, 65537, 4294967295, 2147483648}},
};

TEST(GeometryCounts, EachBranchGivesTheFiguresOfTheSearch) {
  for (const CountsCase& c : kCounts) {
    SCOPED_TRACE(testing::Message() << c.fragmentSize << " " << c.blocks << " " << c.available);
    const Geometry fast = scaleGeometry(c.fragmentSize, c.blocks, c.available, c.cdSectors);
    EXPECT_EQ(fast, c.want);
    EXPECT_EQ(fast, reference::scaleGeometry(c.fragmentSize, c.blocks, c.available, c.cdSectors));
  }
}

// Counts chosen against the search for the unit: gcds that are products of two large primes,
// with the range of factors on one of them, beside them, around their square root, or around
// a multiple of it (the benchmark's kinds). The search takes milliseconds for each.
TEST(GeometryCounts, CostlyCountsGiveTheFiguresOfTheSearch) {
  struct Counts {
    std::uint64_t fragmentSize, blocks, available;
  };
  constexpr Counts kCostly[] = {
      {1, 18446743979220271189ull, 0},                 // 4294967279 x 4294967291
      {1, 16262999926830000077ull, 0},                 // 3899999989 x 4169999993, the range between
      {16, 72057554846356433, 0},                      // 268435367 x 268435399
      {16, 1152921235366089795, 1076059819675017142},  // 268435399 x 286331147
      {1, 283726818802920843, 279223218504461782},     // 67108859 x 67108879
      {1, 2303591189548367911, 0},                     // 536870909 x 4290772979
      {4096, 886043065291, 886043065291},              // 551503 x 1606597
      {32, 287667400431632519, 0},                     // 535822291 x 536870909
  };
  for (const Counts& c : kCostly) {
    EXPECT_EQ(scaleGeometry(c.fragmentSize, c.blocks, c.available),
              reference::scaleGeometry(c.fragmentSize, c.blocks, c.available))
        << c.fragmentSize << " " << c.blocks << " " << c.available;
  }
}

struct DivisorCase {
  std::uint64_t n, lo, hi, want;
};

TEST(LeastDivisor, EdgesAndEachWayOfFactoring) {
  constexpr DivisorCase kCases[] = {
      {0, 1, 10, 0},    // no divisors of 0 are asked for
      {10, 11, 20, 0},  // none larger than n
      {10, 0, 10, 1},   // 1 divides everything
      {10, 3, 4, 0},    // none in the range
      {10, 3, 10, 5},   // 5, the range running to n
      {1ull << 40, 3, 1ull << 40, 4},
      {7, 2, 6, 0},                             // a prime above the range
      {1021 * 1021, 2, 1021 * 1021 - 1, 1021},  // the largest prime tried, squared
      {1031 * 1031, 2, 10000000, 1031},         // the least untried prime, squared: rho
      {1031 * 1033, 1032, 2000, 1033},
      {~0ull, 1000, ~0ull, 1285},  // 3 5 17 257 641 65537 6700417: 5 x 257
      {18446744073709551557ull, 2, ~0ull, 18446744073709551557ull},  // the largest prime
      {4294967291ull * 4294967279ull, 2, ~0ull, 4294967279ull},      // two 32-bit primes
  };
  for (const DivisorCase& c : kCases) {
    EXPECT_EQ(leastDivisorBetween(c.n, c.lo, c.hi), c.want) << c.n << " " << c.lo << " " << c.hi;
  }
}

TEST(LeastDivisor, PrimesAndPseudoprimes) {
  struct PrimeCase {
    std::uint64_t n;
    bool prime;
  };
  constexpr PrimeCase kCases[] = {
      {0, false},
      {1, false},
      {2, true},
      {3, true},
      {4, false},
      {561, false},  // Carmichael
      {1021, true},
      {1031, true},
      {1031 * 1031, false},
      {4759123141, false},  // strong pseudoprime to 2, 7, 61
      {4759123129, true},
      {1122004669633, false},
      {3215031751, false},
      {3825123056546413051, false},
      {2305843009213693951, true},  // 2^61 - 1
      {18446744073709551557ull, true},
      {~0ull, false},
  };
  for (const PrimeCase& c : kCases) EXPECT_EQ(isPrime(c.n), c.prime) << c.n;
  // Against trial division, over numbers of up to 40 bits.
  std::mt19937_64 random(28);
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t n = random() >> (24 + random() % 40);
    bool prime = n >= 2;
    for (std::uint64_t d = 2; d * d <= n && prime; ++d) prime = n % d != 0;
    ASSERT_EQ(isPrime(n), prime) << n;
  }
}

TEST(LeastDivisor, GcdOfAnyTwoCounts) {
  EXPECT_EQ(greatestCommonDivisor(0, 0), 0u);
  EXPECT_EQ(greatestCommonDivisor(12, 0), 12u);
  EXPECT_EQ(greatestCommonDivisor(0, 12), 12u);
  EXPECT_EQ(greatestCommonDivisor(~0ull, ~0ull - 1), 1u);
  EXPECT_EQ(greatestCommonDivisor(1ull << 63, 3ull << 62), 1ull << 62);
  std::mt19937_64 random(16);
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t a = random() >> (random() % 64);
    const std::uint64_t b = random() >> (random() % 64);
    std::uint64_t x = a;
    std::uint64_t y = b;
    while (y != 0) x = std::exchange(y, x % y);
    ASSERT_EQ(greatestCommonDivisor(a, b), x) << a << " " << b;
  }
}

// Counts made of known primes (small ones, and ones of 20 to 32 bits), their divisors listed
// from those primes: the least in random ranges, around divisors and between them.
TEST(LeastDivisor, AgainstTheDivisorsOfKnownFactors) {
  constexpr std::uint64_t kPrimes[] = {
      2,     3,     5,      7,       11,      13,       1021,       1031,       1033,
      65521, 65537, 131071, 1048573, 1048583, 16777213, 2147483647, 4294967279, 4294967291};
  std::mt19937_64 random(20);
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::uint64_t> divisors{1};
    std::uint64_t n = 1;
    for (int f = 0, factors = 1 + static_cast<int>(random() % 8); f < factors; ++f) {
      const std::uint64_t p = kPrimes[random() % std::size(kPrimes)];
      if (n > ~0ull / p) break;
      n *= p;
      const std::size_t had = divisors.size();
      for (std::size_t k = 0; k < had; ++k) divisors.push_back(divisors[k] * p);
    }
    std::sort(divisors.begin(), divisors.end());
    divisors.erase(std::unique(divisors.begin(), divisors.end()), divisors.end());
    for (int r = 0; r < 4; ++r) {
      const std::uint64_t around = divisors[random() % divisors.size()];
      const std::uint64_t lo = around - std::min<std::uint64_t>(around, random() % 3);
      const std::uint64_t hi =
          lo + (random() % 2 == 0 ? random() % 3 : random() >> (random() % 64));
      const auto it =
          std::lower_bound(divisors.begin(), divisors.end(), std::max<std::uint64_t>(lo, 1));
      const std::uint64_t want = it != divisors.end() && *it <= std::max(hi, lo) ? *it : 0;
      ASSERT_EQ(leastDivisorBetween(n, lo, std::max(hi, lo)), want) << n << " " << lo << " " << hi;
    }
  }
}

// The divisors of a product of the given primes (with repeats), sorted.
std::vector<std::uint64_t> divisorsOf(const std::vector<std::uint64_t>& primes) {
  std::vector<std::uint64_t> divisors{1};
  for (const std::uint64_t p : primes) {
    const std::size_t had = divisors.size();
    for (std::size_t k = 0; k < had; ++k) divisors.push_back(divisors[k] * p);
  }
  std::sort(divisors.begin(), divisors.end());
  divisors.erase(std::unique(divisors.begin(), divisors.end()), divisors.end());
  return divisors;
}

std::uint64_t leastIn(const std::vector<std::uint64_t>& divisors, std::uint64_t lo,
                      std::uint64_t hi) {
  const auto it =
      std::lower_bound(divisors.begin(), divisors.end(), std::max<std::uint64_t>(lo, 1));
  return it != divisors.end() && *it <= hi ? *it : 0;
}

// Counts whose part above the primes tried is a product of two or three large primes, and
// ranges of up to 2^20 placed where the ways of looking for a divisor without splitting that
// part differ: on a prime or a product of two, just beside one, around the square root,
// around a multiple of the square root (factors of a known ratio), and anywhere.
TEST(LeastDivisor, RangesOfAnUnsplitRest) {
  struct RestCase {
    std::vector<std::uint64_t> primes;
    std::uint64_t lo, hi;
  };
  const std::uint64_t p32 = 4294967291, q32 = 4294967279, p29 = 536870909, q32b = 4290772979;
  const std::uint64_t p26 = 67108859, q26 = 67108879, p28 = 268435399, q28 = 268435367;
  const RestCase kCases[] = {
      {{p32, q32}, q32 - 4, q32 + 15},                      // both 32-bit primes in a short range
      {{p32, q32}, q32 + 1, p32 - 1},                       // between them
      {{p29, q32b}, p29 - 524289, p29 + 524286},            // the smaller, its cofactor 8 times it
      {{p29, q32b}, p29 + 1, p29 + 1048576},                // just past it
      {{p26, q26}, p26 - 1048561, p26 + 14},                // near the square root
      {{p26, q26}, p26 + 1, q26 - 1},                       // between the two, at the root
      {{p28, q28}, 16777207, 17825782},                     // neither: the rest split
      {{2, 3, 3, p26, q26}, 6 * p26 - 100, 6 * p26 + 100},  // with the smooth part
      {{2, 3, 3, p26, q26}, 9 * p26, 9 * q26},
      {{1031, 1033, 1039, 1049, 1051, 1061}, 1100000, 2148575},  // two of six small ones
      {{1031, p26, q26}, 1031 * p26 - 7, 1031 * p26 + 1048000},
      {{65537, 65539, 1048573}, 65537ull * 65539 - 1, 65537ull * 65539 + 1},
      {{65537, 65539, 1048573}, 65539ull * 1048573, 65539ull * 1048573 + 1048575},
  };
  for (const RestCase& c : kCases) {
    std::uint64_t n = 1;
    for (const std::uint64_t p : c.primes) n *= p;
    EXPECT_EQ(leastDivisorBetween(n, c.lo, c.hi), leastIn(divisorsOf(c.primes), c.lo, c.hi))
        << n << " " << c.lo << " " << c.hi;
  }
  // Random primes of 11 to 32 bits, two or three of them times a small smooth part.
  std::mt19937_64 random(44);
  const auto prime = [&](int bits) {
    std::uint64_t p = (1ull << (bits - 1)) | (random() & ((1ull << (bits - 1)) - 1)) | 1;
    while (!isPrime(p)) p += 2;
    return p;
  };
  for (int i = 0; i < 400; ++i) {
    std::vector<std::uint64_t> primes;
    const int large = 2 + (random() % 4 == 0 ? 1 : 0);
    int room = 63;
    for (int k = 0; k < large; ++k) {
      const int bits = 11 + static_cast<int>(random() % static_cast<std::uint64_t>(
                                                            std::min(22, room / (large - k) - 10)));
      primes.push_back(prime(bits));
      room -= bits;
    }
    std::uint64_t n = 1;
    for (const std::uint64_t p : primes) n *= p;
    for (const std::uint64_t small : {2u, 3u, 5u, 7u}) {
      if (random() % 3 == 0 && n <= ~0ull / small) {
        n *= small;
        primes.push_back(small);
      }
    }
    const std::vector<std::uint64_t> divisors = divisorsOf(primes);
    for (int r = 0; r < 6; ++r) {
      std::uint64_t centre = 0;
      const std::uint64_t some = divisors[random() % divisors.size()];
      switch (r % 3) {
        case 0:
          centre = some;  // on a divisor
          break;
        case 1: {
          // Around the square root of n over a divisor, or a multiple of it.
          const std::uint64_t rest = n / some;
          centre = some * static_cast<std::uint64_t>(std::sqrt(static_cast<double>(rest)) /
                                                     static_cast<double>(1 + random() % 3));
          break;
        }
        default:
          centre = random() % n;
      }
      const std::uint64_t width = random() % 2 == 0 ? random() % (1u << 20) : random() % 64;
      const std::uint64_t lo = centre - std::min(centre, random() % (width + 1));
      const std::uint64_t hi = lo + width;
      ASSERT_EQ(leastDivisorBetween(n, lo, hi), leastIn(divisors, lo, hi))
          << n << " " << lo << " " << hi;
    }
  }
}

// A long range cut into pieces for the square search: the pieces follow each other without a
// gap from lo to hi, and in each the x searched take in a t + b c / t for every t of it (the
// value each divisor t gives), checked at both ends of each piece and along it.
TEST(LeastDivisor, SquarePiecesCoverTheirRange) {
  __extension__ typedef unsigned __int128 Wide;
  struct PieceCase {
    std::uint64_t c, lo, hi, order;
  };
  constexpr PieceCase kCases[] = {
      {3899999989ull * 4169999993ull, 3786524742, 3787573317, 275},  // 32-bit primes
      {3899999989ull * 4169999993ull, 3786524742, 3787573317, 512},
      {536870909ull * 4290772979ull, 536346620, 537395195, 74},  // a ratio near 8
      {536870909ull * 4290772979ull, 536346620, 537395195, 3},
      {67108859ull * 67108879ull, 66060298, 67108873, 64},  // around the square root
      {67108859ull * 67108879ull, 66060298, 67108873, 1},
      {535822291ull * 536870909ull, 66977787, 68026362, 16},  // many pieces: a ratio near 64
      {1031ull * 1033 * 4294967291ull, 4294967291ull, 4296015866ull, 200},  // three primes
  };
  std::mt19937_64 random(9);
  for (const PieceCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.c << " " << c.lo << " " << c.hi << " " << c.order);
    const std::vector<detail::SquarePiece> pieces = detail::squarePieces(c.c, c.lo, c.hi, c.order);
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().lo, c.lo);
    EXPECT_EQ(pieces.back().hi, c.hi);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const detail::SquarePiece& p = pieces[i];
      ASSERT_LE(p.lo, p.hi);
      if (i + 1 < pieces.size()) {
        ASSERT_EQ(pieces[i + 1].lo, p.hi + 1);
      }
      const Wide bc = Wide{p.b} * c.c;
      const auto check = [&](std::uint64_t t) {
        const Wide floorX = Wide{p.a} * t + bc / t;
        const Wide ceilX = floorX + (bc % t != 0 ? 1 : 0);
        ASSERT_TRUE(floorX <= p.last && ceilX >= p.first)
            << "t " << t << " a " << p.a << " b " << p.b;
      };
      const std::uint64_t width = p.hi - p.lo;
      for (std::uint64_t k = 0; k <= std::min<std::uint64_t>(width, 200); ++k) {
        check(p.lo + k);
        check(p.hi - k);
      }
      for (int k = 0; k < 200 && width > 400; ++k) check(p.lo + random() % (width + 1));
    }
  }
}

// Random counts of the kinds that reach each branch, against the search (which takes up to
// milliseconds where no factor is exact: the number of draws is kept small).
TEST(GeometryCounts, RandomCountsGiveTheFiguresOfTheSearch) {
  std::mt19937_64 random(37);
  for (int i = 0; i < 1500; ++i) {
    static constexpr std::uint64_t kFragments[] = {1, 512, 2048, 4096, 65536, 100000, 1u << 23};
    const std::uint64_t fragment = random() % 4 == 0 ? 1 + (random() >> (random() % 64)) % 70000
                                                     : kFragments[random() % std::size(kFragments)];
    std::uint64_t blocks = random() >> (random() % 48);
    std::uint64_t available = 0;
    switch (random() % 5) {
      case 0:
        break;  // full
      case 1:
        available = blocks;  // empty
        break;
      case 2:
        available = blocks == 0 ? 0 : random() % blocks;
        break;
      case 3:
        available = blocks - blocks % 1024;  // a common factor of 2^10 at least
        break;
      default: {
        // A large common factor: both counts multiples of g.
        const std::uint64_t g = 1 + (random() >> (random() % 64));
        blocks = blocks / g * g;
        const std::uint64_t units = blocks / g;
        available = (units - units / (2 + random() % 7)) * g;
      }
    }
    const bool cd = random() % 8 == 0;
    ASSERT_EQ(scaleGeometry(fragment, blocks, available, cd),
              reference::scaleGeometry(fragment, blocks, available, cd))
        << fragment << " " << blocks << " " << available << " " << cd;
  }
}

}  // namespace
}  // namespace volsum::machine
