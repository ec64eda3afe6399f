#include "platform/machine/least_divisor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace volsum::machine {
namespace {

__extension__ typedef unsigned __int128 Wide;

/// The inverse of an odd x modulo 2^64 (Newton: each step doubles the bits that are right).
constexpr std::uint64_t inverseOf(std::uint64_t x) {
  std::uint64_t inverse = x;  // right to 3 bits: x * x = 1 (mod 8) for every odd x
  for (int i = 0; i < 5; ++i) inverse *= 2 - x * inverse;
  return inverse;
}

/// An odd prime of the trial table: p divides n exactly when n * inverse <= limit, and then
/// n * inverse is n / p (one multiplication, no division).
struct TrialPrime {
  std::uint64_t prime;
  std::uint64_t inverse;
  std::uint64_t limit;
};

constexpr std::uint64_t kTrialEnd = 1024;  // every prime below it is tried

constexpr std::array<bool, kTrialEnd + 16> sieve() {
  std::array<bool, kTrialEnd + 16> composite{};
  for (std::uint64_t p = 2; p * p < composite.size(); ++p) {
    if (composite[p]) continue;
    for (std::uint64_t q = p * p; q < composite.size(); q += p) composite[q] = true;
  }
  return composite;
}

constexpr std::size_t oddPrimesBelow(std::uint64_t end) {
  const auto composite = sieve();
  std::size_t count = 0;
  for (std::uint64_t p = 3; p < end; p += 2) count += composite[p] ? 0u : 1u;
  return count;
}

constexpr auto kTrialPrimes = [] {
  const auto composite = sieve();
  std::array<TrialPrime, oddPrimesBelow(kTrialEnd)> table{};
  std::size_t i = 0;
  for (std::uint64_t p = 3; p < kTrialEnd; p += 2) {
    if (!composite[p]) table[i++] = TrialPrime{p, inverseOf(p), ~0ull / p};
  }
  return table;
}();

/// The least prime not in the table: every factor of what trial division leaves is at least it.
constexpr std::uint64_t kFirstUntried = [] {
  const auto composite = sieve();
  std::uint64_t p = kTrialEnd;
  while (composite[p]) ++p;
  return p;
}();
static_assert(kFirstUntried == 1031);

/// Arithmetic modulo an odd n in Montgomery form (x stands for x * 2^64 mod n).
class Montgomery {
 public:
  explicit Montgomery(std::uint64_t n)
      : n_(n),
        inverse_(inverseOf(n)),
        one_((0 - n) % n),
        squaredR_(static_cast<std::uint64_t>(Wide{one_} * one_ % n)) {}

  std::uint64_t n() const { return n_; }
  std::uint64_t one() const { return one_; }
  std::uint64_t from(std::uint64_t x) const { return multiply(x % n_, squaredR_); }

  /// t / 2^64 mod n, for t < n * 2^64: the low words of t and m * n agree, so the difference
  /// of the high words is the reduction, less than n off either way.
  std::uint64_t reduce(Wide t) const {
    const std::uint64_t high = static_cast<std::uint64_t>(t >> 64);
    const std::uint64_t mn = highOfMultipleOfN(t);
    return high - mn + (n_ & (0 - static_cast<std::uint64_t>(high < mn)));  // no branch
  }

  /// The same in (0, 2n), the last correction left out (for n < 2^63).
  std::uint64_t reduceLoosely(Wide t) const {
    return static_cast<std::uint64_t>(t >> 64) - highOfMultipleOfN(t) + n_;
  }

  std::uint64_t multiply(std::uint64_t a, std::uint64_t b) const { return reduce(Wide{a} * b); }

  std::uint64_t power(std::uint64_t base, std::uint64_t exponent) const {
    std::uint64_t result = one_;
    while (exponent != 0) {
      if ((exponent & 1) != 0) result = multiply(result, base);
      base = multiply(base, base);
      exponent >>= 1;
    }
    return result;
  }

 private:
  /// The high word of m * n, m the multiple of n whose low word is the low word of t.
  std::uint64_t highOfMultipleOfN(Wide t) const {
    const std::uint64_t m = static_cast<std::uint64_t>(t) * inverse_;
    return static_cast<std::uint64_t>((Wide{m} * n_) >> 64);
  }

  std::uint64_t n_;
  std::uint64_t inverse_;
  std::uint64_t one_;
  std::uint64_t squaredR_;
};

/// Whether an odd n > base passes the strong probable-prime test to the base.
bool strongProbablePrime(const Montgomery& mod, std::uint64_t base) {
  const std::uint64_t n = mod.n();
  std::uint64_t d = n - 1;
  const int twos = __builtin_ctzll(d);
  d >>= twos;
  const std::uint64_t one = mod.one();
  const std::uint64_t minusOne = n - one;
  std::uint64_t x = mod.power(mod.from(base), d);
  if (x == one || x == minusOne) return true;
  for (int i = 1; i < twos; ++i) {
    x = mod.multiply(x, x);
    if (x == minusOne) return true;
    if (x == one) return false;
  }
  return false;
}

/// Miller-Rabin for an odd n without a factor below kFirstUntried, n >= kFirstUntried^2 (so
/// above every base): the base sets are the ones proven for each range (Jaeschke; Sinclair's
/// seven for all of 64 bits).
bool millerRabin(std::uint64_t n) {
  static constexpr std::uint64_t kBelow4759123141[] = {2, 7, 61};
  static constexpr std::uint64_t kBelow1122004669633[] = {2, 13, 23, 1662803};
  static constexpr std::uint64_t kAll[] = {2, 325, 9375, 28178, 450775, 9780504, 1795265022};
  const Montgomery mod(n);
  const auto all = [&](const auto& bases) {
    return std::all_of(std::begin(bases), std::end(bases),
                       [&](std::uint64_t base) { return strongProbablePrime(mod, base); });
  };
  if (n < 4759123141ull) return all(kBelow4759123141);
  if (n < 1122004669633ull) return all(kBelow1122004669633);
  return all(kAll);
}

/// Pollard's rho over x -> (x^2 + c) / 2^64 mod n with Brent's cycle search, the differences
/// multiplied up and a gcd taken once a batch: a factor of n, n itself when this c fails, 0
/// when about `limit` steps have gone by without either.
/// Loosely: the values kept in (0, 2n), each reduction a step shorter on the path every step
/// waits for; right for n < 2^61, where every product stays below n * 2^64.
template <bool kLoosely>
std::uint64_t rho(const Montgomery& mod, std::uint64_t c, std::uint64_t limit) {
  const std::uint64_t n = mod.n();
  const auto reduce = [&](Wide t) { return kLoosely ? mod.reduceLoosely(t) : mod.reduce(t); };
  const auto step = [&](std::uint64_t x) { return reduce(Wide{x} * x + c); };
  const auto difference = [&](std::uint64_t a, std::uint64_t b) {
    if (kLoosely) return a + 2 * n - b;  // in (0, 4n)
    const std::uint64_t sign = 0 - static_cast<std::uint64_t>(a < b);
    return ((a - b) ^ sign) - sign;  // |a - b|, no branch
  };
  constexpr std::uint64_t kBatch = 64;
  std::uint64_t y = mod.one();
  std::uint64_t x = y;
  std::uint64_t saved = y;
  std::uint64_t product = mod.one();
  std::uint64_t found = 1;
  for (std::uint64_t length = 1; found == 1; length *= 2) {
    if (length > limit) return 0;
    x = y;
    for (std::uint64_t i = 0; i < length; ++i) y = step(y);
    for (std::uint64_t done = 0; done < length && found == 1; done += kBatch) {
      saved = y;
      const std::uint64_t batch = std::min(kBatch, length - done);
      for (std::uint64_t i = 0; i < batch; ++i) {
        y = step(y);
        product = reduce(Wide{product} * difference(x, y));
      }
      found = greatestCommonDivisor(product, n);
    }
  }
  if (found == n) {
    // The batch overshot (or met the cycle): step through it one difference at a time.
    do {
      saved = step(saved);
      found = greatestCommonDivisor(difference(x, saved), n);
    } while (found == 1);
  }
  return found;
}

/// A proper factor of an odd composite n that has no factor below kFirstUntried.
std::uint64_t properFactor(std::uint64_t n) {
  const Montgomery mod(n);
  for (std::uint64_t c = 1;; ++c) {
    const std::uint64_t found =
        n < (1ull << 61) ? rho<true>(mod, c, ~0ull) : rho<false>(mod, c, ~0ull);
    if (found != n) return found;
  }
}

/// A proper factor of an odd composite n that has no factor below kFirstUntried, if one turns up
/// in about `limit` steps of rho (2 to 3 times that many products); 0 otherwise.
std::uint64_t properFactorWithin(std::uint64_t n, std::uint64_t limit) {
  const Montgomery mod(n);
  const std::uint64_t found =
      n < (1ull << 61) ? rho<true>(mod, 1, limit) : rho<false>(mod, 1, limit);
  return found == n ? 0 : found;
}

/// The prime factors of a count that are at most a bound, with their exponents (at most 15
/// different primes have a product below 2^64).
class Factors {
 public:
  void add(std::uint64_t prime, unsigned exponent) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (entries_[i].first == prime) {
        entries_[i].second += exponent;
        return;
      }
    }
    entries_[count_++] = {prime, exponent};
  }

  /// The products of these factors (each to at most its exponent) of at most `limit`, into
  /// `out` (in no order); false when there are more than it holds.
  template <std::size_t kCap>
  bool divisorsUpTo(std::uint64_t limit, std::array<std::uint64_t, kCap>& out,
                    std::size_t& count) const {
    count = 0;
    if (limit == 0) return true;
    out[count++] = 1;
    for (std::size_t i = 0; i < count_; ++i) {
      const std::size_t had = count;
      for (std::size_t k = 0; k < had; ++k) {
        std::uint64_t d = out[k];
        for (unsigned e = 0; e < entries_[i].second && d <= limit / entries_[i].first; ++e) {
          d *= entries_[i].first;
          if (count == kCap) return false;
          out[count++] = d;
        }
      }
    }
    return true;
  }

  /// How many products of these factors there are (their divisors), up to 2^32 or so.
  std::uint64_t divisorCount() const {
    std::uint64_t product = 1;
    for (std::size_t i = 0; i < count_ && product < (1ull << 32); ++i) {
      product *= entries_[i].second + 1;
    }
    return product;
  }

  /// The least product of these factors (each to at most its exponent) in [lo, hi], or 0.
  std::uint64_t least(std::uint64_t lo, std::uint64_t hi) {
    // The larger primes first: fewer ways below lo. rest_[i]: the product of entries i and on.
    std::sort(entries_.begin(), entries_.begin() + count_, std::greater<>());
    std::uint64_t rest = 1;
    for (std::size_t i = count_; i-- > 0;) {
      for (unsigned e = 0; e < entries_[i].second; ++e) rest *= entries_[i].first;
      rest_[i] = rest;
    }
    best_ = 0;
    if (lo <= 1) return hi >= 1 ? 1 : 0;
    limit_ = hi;
    walk(0, 1, lo);
    return best_;
  }

 private:
  // cur < lo and cur <= limit_: the products cur * (entries i and on) that reach lo.
  void walk(std::size_t i, std::uint64_t cur, std::uint64_t lo) {
    if (i == count_ || rest_[i] <= (lo - 1) / cur) return;  // cur * rest < lo: none reaches it
    walk(i + 1, cur, lo);
    const std::uint64_t prime = entries_[i].first;
    for (unsigned e = 1; e <= entries_[i].second; ++e) {
      if (cur > limit_ / prime) return;  // past the best so far, or past hi
      cur *= prime;
      if (cur >= lo) {  // every further multiple is larger: the best of this branch
        best_ = cur;
        limit_ = cur - 1;
        return;
      }
      walk(i + 1, cur, lo);
    }
  }

  std::array<std::pair<std::uint64_t, unsigned>, 16> entries_{};
  std::array<std::uint64_t, 16> rest_{};
  std::size_t count_ = 0;
  std::uint64_t best_ = 0;
  std::uint64_t limit_ = 0;
};

/// The cube root of x > 0, near enough for an estimate: from the exponent, then Newton's steps
/// (the programs load no maths library for it).
double cubeRoot(double x) {
  if (!(x > 0)) return 0;
  int exponent = 0;
  for (double m = x; m >= 2; m /= 2) ++exponent;
  for (double m = x; m < 1; m *= 2) --exponent;
  double y = 1;
  for (int i = 0; i < exponent / 3; ++i) y *= 2;
  for (int i = 0; i > exponent / 3; --i) y /= 2;
  for (int i = 0; i < 8; ++i) y = (2 * y + x / (y * y)) / 3;
  return y;
}

/// floor(sqrt(r)), for any r below 2^128.
std::uint64_t floorSqrt(Wide r) {
  const long double estimate = std::sqrt(static_cast<long double>(r));
  auto y = estimate < 0x1p64L ? static_cast<std::uint64_t>(estimate) : ~0ull;
  while (y != 0 && Wide{y} * y > r) --y;
  while (y != ~0ull && Wide{y + 1} * (y + 1) <= r) ++y;
  return y;
}

/// Bit i: whether i is a square modulo m (the moduli of the square sieve below).
template <std::uint64_t kModulus>
constexpr auto squaresModulo() {
  std::array<std::uint64_t, (kModulus + 63) / 64> bits{};
  for (std::uint64_t i = 0; i < kModulus; ++i) {
    const std::uint64_t square = i * i % kModulus;
    bits[square / 64] |= 1ull << (square % 64);
  }
  return bits;
}
constexpr std::uint64_t kSieveModulus = 63 * 65 * 11;  // 45045 = 3^2 5 7 11 13
constexpr auto kSquaresMod64 = squaresModulo<64>();
constexpr auto kSquaresModSieve = squaresModulo<kSieveModulus>();

bool inBits(const std::uint64_t* bits, std::uint64_t i) {
  return ((bits[i / 64] >> (i % 64)) & 1) != 0;
}

/// Where the divisors t of c in [lo, hi] are looked for (every prime factor of c is at least
/// kFirstUntried). What each way costs is counted in steps of the square search, about 2 ns
/// each; a division by trial costs kDivisionSteps of them.
constexpr std::uint64_t kDivisionSteps = 8;

/// The search for t among x = a t + b c / t: each divisor t of c gives x^2 - 4abc = (at - bc/t)^2,
/// a square, and from x and its root y, t is (x + y) / 2a or (x - y) / 2a. x runs over the
/// values a t + b c / t takes for t in [lo, hi]: fewest where a / b is near c / t^2 there.
struct SquareSearch {
  std::uint64_t a, b;
  Wide first, last;  // the x to try
  Wide steps() const { return last >= first ? last - first + 1 : 0; }
};

SquareSearch squareSearch(std::uint64_t c, std::uint64_t lo, std::uint64_t hi, std::uint64_t a,
                          std::uint64_t b) {
  SquareSearch s{a, b, 1, 0};
  const Wide bc = Wide{b} * c;
  const auto below = [&](std::uint64_t t) { return Wide{a} * t + bc / t; };
  const auto above = [&](std::uint64_t t) { return Wide{a} * t + (bc + t - 1) / t; };
  s.last = std::max(below(lo), below(hi));
  if (bc < Wide{a} * lo * lo) {
    s.first = above(lo);  // a t + bc / t grows over the whole range
  } else if (bc > Wide{a} * hi * hi) {
    s.first = above(hi);  // falls over the whole range
  } else {
    const Wide n = 4 * Wide{a} * bc;  // the least: 2 sqrt(abc), rounded up
    const std::uint64_t root = floorSqrt(n);
    s.first = Wide{root} * root == n ? root : Wide{root} + 1;
  }
  return s;
}

/// The least t in [lo, hi] that divides c, by the square search; 0 when none does. x stays
/// below 2^62; r = x^2 - 4abc is followed by its low word and its residue modulo the sieve's
/// modulus, and made whole only where both say it may be a square.
std::uint64_t leastBySquares(std::uint64_t c, std::uint64_t lo, std::uint64_t hi,
                             const SquareSearch& s) {
  const Wide n = 4 * Wide{s.a} * s.b * c;
  const auto first = static_cast<std::uint64_t>(s.first);
  const auto last = static_cast<std::uint64_t>(s.last);
  const Wide r = Wide{first} * first - n;  // x >= 2 sqrt(abc): never below 0
  std::uint64_t low = static_cast<std::uint64_t>(r);
  std::uint64_t sieve = static_cast<std::uint64_t>(r % kSieveModulus);
  std::uint64_t step = (2 * (first % kSieveModulus) + 1) % kSieveModulus;
  std::uint64_t best = 0;
  const Wide twiceA = 2 * Wide{s.a};
  for (std::uint64_t x = first; x <= last; ++x) {
    if (((kSquaresMod64[0] >> (low & 63)) & 1) != 0 && inBits(kSquaresModSieve.data(), sieve)) {
      const Wide whole = Wide{x} * x - n;
      const std::uint64_t y = floorSqrt(whole);
      if (Wide{y} * y == whole) {
        for (const Wide v : {Wide{x} + y, Wide{x} - y}) {
          if (v % twiceA != 0) continue;
          const Wide t = v / twiceA;
          if (t >= lo && t <= hi && c % static_cast<std::uint64_t>(t) == 0 &&
              (best == 0 || t < best)) {
            best = static_cast<std::uint64_t>(t);
          }
        }
      }
    }
    low += 2 * x + 1;
    sieve += step;
    if (sieve >= kSieveModulus) sieve -= kSieveModulus;
    step += 2;
    if (step >= kSieveModulus) step -= kSieveModulus;
  }
  return best;
}

/// One range of t to look through, and the cheapest way to.
/// (Without initialisers: the arrays of them are filled only as far as they are used.)
struct Range {
  std::uint64_t s;       // the smooth part's divisor that t is multiplied by
  std::uint64_t lo, hi;  // t in [lo, hi]
  enum class Way { kTrial, kCofactors, kSquares } way;
  SquareSearch squares;
  Wide cost;  // in steps of the square search
};

Range plan(std::uint64_t c, std::uint64_t s, std::uint64_t lo, std::uint64_t hi) {
  Range range{s, lo, hi, Range::Way::kTrial, {1, 1, 1, 0}, Wide{hi - lo + 1} * kDivisionSteps};
  // The cofactors c / t of the range: u with c / hi <= u <= c / lo.
  const Wide cofactors = Wide{c / lo - (c + hi - 1) / hi + 1} * kDivisionSteps;
  if (cofactors < range.cost) {
    range.way = Range::Way::kCofactors;
    range.cost = cofactors;
  }
  // Multipliers a / b near c / t^2 at the middle of the range (the ratio of c / t to t).
  const std::uint64_t middle = lo + (hi - lo) / 2;
  const Wide square = Wide{middle} * middle;
  const auto consider = [&](std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0 || a > (1u << 20) || b > (1u << 20)) return;
    const SquareSearch search = squareSearch(c, lo, hi, a, b);
    // x stays below 2^62: x^2 and its differences fit 128 bits.
    if (search.last < (Wide{1} << 62) && search.steps() < range.cost) {
      range.way = Range::Way::kSquares;
      range.squares = search;
      range.cost = search.steps();
    }
  };
  if (square <= c) {
    const auto ratio = static_cast<std::uint64_t>(c / square);
    consider(ratio, 1);
    consider(ratio + 1, 1);
  } else {
    const Wide ratio = square / c;
    if (ratio < (1u << 20)) {
      consider(1, static_cast<std::uint64_t>(ratio));
      consider(1, static_cast<std::uint64_t>(ratio) + 1);
    }
  }
  return range;
}

/// The least t of the range that divides c, or 0.
std::uint64_t leastIn(std::uint64_t c, const Range& range) {
  switch (range.way) {
    case Range::Way::kTrial:
      for (std::uint64_t t = range.lo; t <= range.hi; ++t) {
        if (c % t == 0) return t;
      }
      return 0;
    case Range::Way::kCofactors:
      // The largest cofactor is the least t.
      for (std::uint64_t u = c / range.lo, last = (c + range.hi - 1) / range.hi; u >= last; --u) {
        if (c % u == 0) return c / u;
      }
      return 0;
    case Range::Way::kSquares:
      return leastBySquares(c, range.lo, range.hi, range.squares);
  }
  return 0;
}

/// What setting up one square search costs, about, in its own steps.
constexpr std::uint64_t kSetUpSteps = 60;

/// The most pieces one range is cut into for the square search.
constexpr std::size_t kMostPieces = 256;

struct Fraction {
  Wide n, d;  // n / d, d >= 1
};

/// The fractions with denominators up to `order` on either side of c / q (q >= 1): the
/// largest at most it and the least above it (Stern-Brocot, each run of one direction taken at
/// once).
std::pair<Fraction, Fraction> neighbours(std::uint64_t c, Wide q, std::uint64_t order) {
  const Wide whole = c / q;
  Fraction below{whole, 1};
  Fraction above{whole + 1, 1};
  for (;;) {
    if (below.d + above.d > order) break;
    // below.n / below.d <= c / q < above.n / above.d.
    const Wide belowGap = Wide{c} * below.d - below.n * q;  // >= 0
    const Wide aboveGap = above.n * q - Wide{c} * above.d;  // > 0
    const Fraction mediant{below.n + above.n, below.d + above.d};
    if (mediant.n * q <= Wide{c} * mediant.d) {
      // below moves up: the most k with (below + k above) <= c / q.
      Wide k = belowGap / aboveGap;
      k = std::min(k, (order - below.d) / above.d);
      below = {below.n + k * above.n, below.d + k * above.d};
    } else {
      // above moves down: the most k with (above + k below) > c / q.
      Wide k = belowGap == 0 ? (order - above.d) / below.d : (aboveGap - 1) / belowGap;
      k = std::min(k, (order - above.d) / below.d);
      above = {above.n + k * below.n, above.d + k * below.d};
    }
  }
  return {below, above};
}

/// c / lo^2 - c / hi^2: how far the ratio of cofactor to divisor runs over the range.
double ratioSpan(std::uint64_t c, std::uint64_t lo, std::uint64_t hi) {
  const auto ratio = [&](std::uint64_t t) {
    return static_cast<double>(c) / (static_cast<double>(t) * static_cast<double>(t));
  };
  return ratio(lo) - ratio(hi);
}

/// Cuts [lo, hi] into pieces, each with its own multipliers a / b: the fractions of
/// denominators up to `order` from c / lo^2 down to c / hi^2, a t taken by the one nearest
/// c / t^2 (the mediants of neighbours are the borders). Writes the pieces and their cost;
/// false when more than kMostPieces would be needed or a product would not fit.
bool cutByFractions(std::uint64_t c, std::uint64_t s, std::uint64_t lo, std::uint64_t hi,
                    std::uint64_t order, Wide budget, std::array<Range, kMostPieces>& pieces,
                    std::size_t& count, Wide& cost) {
  count = 0;
  cost = 0;
  if (hi >= (1ull << 40)) return false;
  // About 3 / pi^2 order^2 fractions per unit of c / t^2: none cut when there are too many.
  const double span = ratioSpan(c, lo, hi);
  const double pieceCount = 0.3 * static_cast<double>(order * order) * span;
  if (pieceCount > kMostPieces) return false;
  // What the pieces cost, about: their set-up, and some 0.15 t / order steps per unit of the
  // ratio's relative span (t near the range's middle). Not cut when most of it is over.
  const double middle = static_cast<double>(lo) / 2 + static_cast<double>(hi) / 2;
  const double relativeSpan = span * middle * middle / static_cast<double>(c);
  const double estimate =
      pieceCount * kSetUpSteps + 0.15 * middle * relativeSpan / static_cast<double>(order);
  if (estimate * 0.8 > static_cast<double>(budget)) return false;
  auto [lower, upper] = neighbours(c, Wide{lo} * lo, order);
  std::uint64_t t = lo;
  for (std::size_t fractions = 0; fractions < 4 * kMostPieces; ++fractions) {
    // t up to the border with the next fraction down goes to `upper`.
    std::uint64_t end = hi;
    if (lower.n != 0) {
      const Wide border = Wide{c} * (upper.d + lower.d) / (upper.n + lower.n);
      end = std::min<std::uint64_t>(hi, floorSqrt(border));
    }
    if (end >= t && upper.d != 0) {
      if (count == kMostPieces || upper.n >= (Wide{1} << 40)) return false;
      const auto a = static_cast<std::uint64_t>(upper.n);
      const auto b = static_cast<std::uint64_t>(upper.d);
      const SquareSearch search = squareSearch(c, t, end, a, b);
      if (search.last >= (Wide{1} << 62)) return false;
      Range& piece = pieces[count++];
      piece.s = s;
      piece.lo = t;
      piece.hi = end;
      piece.way = Range::Way::kSquares;
      piece.squares = search;
      piece.cost = search.steps() + kSetUpSteps;
      cost += piece.cost;
      if (cost > budget) return false;  // dearer than the other ways
    }
    if (end >= hi) return true;
    t = std::max(t, end + 1);
    if (lower.n == 0) return false;  // not reached: a ratio of 0 is past every t
    // The next fraction down: the one before `lower` of this order.
    const Wide k = (order + upper.d) / lower.d;
    const Fraction next{k * lower.n - upper.n, k * lower.d - upper.d};
    upper = lower;
    lower = next;
  }
  return false;  // the fractions too dense for the range's whole numbers
}

/// How many steps of the square search one step of rho costs, about (its two products).
constexpr std::uint64_t kRhoSteps = 2;

/// The most divisors of the factors that leave a range each; more, and c is split instead.
constexpr std::size_t kMostDivisors = 256;

/// The most ranges looked through before splitting c instead.
constexpr std::size_t kMostRanges = 320;

/// leastWithComposite's ranges (the factors with at most kMostDivisors divisors): true with
/// the answer when they were looked through; false when c is to be split, with a factor of it
/// when a short rho run found one (0 otherwise). Apart, so that its arrays are taken from the
/// stack only when used.
[[gnu::noinline]] bool throughRanges(const Factors& factors, std::uint64_t c, std::uint64_t lo,
                                     std::uint64_t hi, std::uint64_t& answer,
                                     std::uint64_t& found) {
  found = 0;
  // The divisors with t = 1 or t = c, then the ranges left for t below the best of them.
  Factors known = factors;
  if (c <= hi) known.add(c, 1);
  const std::uint64_t best = known.least(lo, hi);
  const std::uint64_t below = best != 0 ? best - 1 : hi;
  std::array<std::uint64_t, kMostDivisors> divisors;
  std::size_t divisorCount = 0;
  std::array<Range, kMostRanges> ranges;
  std::array<Range, kMostPieces> pieces;
  std::size_t rangeCount = 0;
  bool few = below / kFirstUntried != 0 &&
             factors.divisorsUpTo(below / kFirstUntried, divisors, divisorCount);
  Wide cost = 0;
  // What rho costs for c's least prime factor p, p <= sqrt(c): about 2 sqrt(p) steps.
  const Wide rhoCost = Wide{floorSqrt(floorSqrt(c))} * 2 * kRhoSteps;
  for (std::size_t i = 0; few && i < divisorCount; ++i) {
    const std::uint64_t s = divisors[i];
    const std::uint64_t first = std::max((lo + s - 1) / s, kFirstUntried);
    const std::uint64_t last = std::min(below / s, c / kFirstUntried);
    if (first > last) continue;
    const Range whole = plan(c, s, first, last);
    cost += kSetUpSteps;  // what planning it costs, about
    // Cut into pieces of their own multipliers where one way for the whole costs more:
    // the order that about balances the pieces' set-up against their steps.
    std::size_t pieceCount = 0;
    Wide piecesCost = 0;
    if (whole.cost > 64 * kSetUpSteps) {
      // At most about kMostPieces fractions of the order between the range's ratios.
      const double middle = static_cast<double>(first) / 2 + static_cast<double>(last) / 2;
      const double span = ratioSpan(c, first, last);
      double order = middle / cubeRoot(4.0 * kSetUpSteps * static_cast<double>(c));
      if (span > 0) order = std::min(order, std::sqrt(kMostPieces / (0.4 * span)));
      const std::uint64_t n = order < 1      ? 1
                              : order > 1024 ? 1024
                                             : static_cast<std::uint64_t>(order);
      const Wide budget = std::min(whole.cost, rhoCost);
      if (!cutByFractions(c, s, first, last, n, budget, pieces, pieceCount, piecesCost)) {
        pieceCount = 0;
      }
    }
    if (pieceCount != 0 && piecesCost < whole.cost) {
      if (rangeCount + pieceCount > kMostRanges) {
        few = false;
        break;
      }
      std::copy_n(pieces.begin(), pieceCount,
                  ranges.begin() + static_cast<std::ptrdiff_t>(rangeCount));
      rangeCount += pieceCount;
      cost += piecesCost;
    } else {
      if (rangeCount == kMostRanges) {
        few = false;
        break;
      }
      ranges[rangeCount++] = whole;
      cost += whole.cost;
    }
    if (cost > rhoCost) break;  // c is split instead
  }
  if (few && rangeCount == 0) {
    answer = best;
    return true;
  }
  if (few && cost <= rhoCost) {
    // rho first, for about half what the ranges would cost: it often splits c sooner (a
    // small factor, or a short walk).
    const Wide tries = cost / (8 * kRhoSteps);
    found = tries >= 16 ? properFactorWithin(c, static_cast<std::uint64_t>(tries)) : 0;
    if (found == 0) {
      std::uint64_t least = best;
      for (std::size_t i = 0; i < rangeCount; ++i) {
        const std::uint64_t t = leastIn(c, ranges[i]);
        if (t != 0 && (least == 0 || ranges[i].s * t < least)) least = ranges[i].s * t;
      }
      answer = least;
      return true;
    }
  }
  return false;
}

/// The least divisor in [lo, hi] of a count whose primes below kFirstUntried are `factors`
/// (those up to hi) and whose rest c is composite, with every prime factor at least
/// kFirstUntried. A divisor is s t, s from the factors, t one of c's: 1, c, or one between
/// kFirstUntried and c / kFirstUntried. Where the ranges s leaves for t are few and cheap,
/// they are looked through without splitting c (by trial, by the cofactors c / t, or by the
/// square search); otherwise, or when a short rho run splits it first, c is split.
std::uint64_t leastWithComposite(Factors& factors, std::uint64_t c, std::uint64_t lo,
                                 std::uint64_t hi) {
  std::array<std::uint64_t, 8> pending{};
  std::size_t count = 0;
  for (;;) {
    std::uint64_t found = 0;
    // Ranges for t only where the factors have few divisors (each may leave one).
    if (count == 0 && factors.divisorCount() <= kMostDivisors) {
      std::uint64_t answer = 0;
      if (throughRanges(factors, c, lo, hi, answer, found)) return answer;
    }
    if (found == 0) found = properFactor(c);
    for (const std::uint64_t part : {found, c / found}) {
      if (part < kFirstUntried * kFirstUntried || millerRabin(part)) {
        if (part <= hi) factors.add(part, 1);
      } else {
        pending[count++] = part;
      }
    }
    if (count == 0) return factors.least(lo, hi);
    c = pending[--count];
  }
}

}  // namespace

std::uint64_t greatestCommonDivisor(std::uint64_t a, std::uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  // Binary, with the next shift known before the subtraction is done (no branch but the loop).
  int aTwos = __builtin_ctzll(a);
  const int shift = std::min(aTwos, __builtin_ctzll(b));
  b >>= __builtin_ctzll(b);
  while (a != 0) {
    a >>= aTwos;
    const std::uint64_t difference = b < a ? a - b : b - a;
    aTwos = __builtin_ctzll(difference | (1ull << 63));  // 0 ends the loop: any shift will do
    b = std::min(a, b);
    a = difference;
  }
  return b << shift;
}

bool isPrime(std::uint64_t n) {
  if (n < 2) return false;
  if ((n & 1) == 0) return n == 2;
  for (const TrialPrime& t : kTrialPrimes) {
    if (t.prime * t.prime > n) return true;
    if (n * t.inverse <= t.limit) return n == t.prime;
  }
  return n < kFirstUntried * kFirstUntried || millerRabin(n);
}

std::uint64_t leastDivisorBetween(std::uint64_t n, std::uint64_t lo, std::uint64_t hi) {
  lo = std::max<std::uint64_t>(lo, 1);
  hi = std::min(hi, n);  // no divisor is larger than n
  if (n == 0 || lo > hi) return 0;
  if (n % lo == 0) return lo;

  // Trial division: the factors up to hi among the primes below kTrialEnd, and what is left.
  Factors factors;
  if (const int twos = __builtin_ctzll(n); twos != 0) {
    factors.add(2, static_cast<unsigned>(twos));
    n >>= twos;
  }
  bool leftIsPrime = false;  // what is left (when not 1) is known to be one prime
  for (const TrialPrime& t : kTrialPrimes) {
    if (t.prime > hi) {
      n = 1;  // every factor left is larger than hi: none of them is in a divisor asked for
      break;
    }
    if (t.prime * t.prime > n) {
      leftIsPrime = true;
      break;
    }
    if (n * t.inverse <= t.limit) {
      unsigned exponent = 0;
      do {
        n *= t.inverse;
        ++exponent;
      } while (n * t.inverse <= t.limit);
      factors.add(t.prime, exponent);
    }
  }
  if (n != 1 && (leftIsPrime || n < kFirstUntried * kFirstUntried)) {
    if (n <= hi) factors.add(n, 1);
    n = 1;
  }
  // What is left has only factors of at least kFirstUntried: none of them is asked for when
  // hi is below it, and a divisor below it that the small primes give is the answer without
  // splitting the rest.
  if (n == 1 || kFirstUntried > hi) return factors.least(lo, hi);
  if (lo < kFirstUntried) {
    if (const std::uint64_t small = factors.least(lo, kFirstUntried - 1); small != 0) return small;
  }
  if (millerRabin(n)) {
    if (n <= hi) factors.add(n, 1);
    return factors.least(lo, hi);
  }
  return leastWithComposite(factors, n, lo, hi);
}

namespace detail {

std::vector<SquarePiece> squarePieces(std::uint64_t c, std::uint64_t lo, std::uint64_t hi,
                                      std::uint64_t order) {
  std::array<Range, kMostPieces> pieces;
  std::size_t count = 0;
  Wide cost = 0;
  std::vector<SquarePiece> out;
  if (cutByFractions(c, 1, lo, hi, order, ~Wide{0}, pieces, count, cost)) {
    for (std::size_t i = 0; i < count; ++i) {
      const Range& r = pieces[i];
      out.push_back({r.lo, r.hi, r.squares.a, r.squares.b, r.squares.first, r.squares.last});
    }
  }
  return out;
}

}  // namespace detail
}  // namespace volsum::machine
