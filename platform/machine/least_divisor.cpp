#include "platform/machine/least_divisor.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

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
/// multiplied up and a gcd taken once a batch: a factor of n, n itself when this c fails.
/// Loosely: the values kept in (0, 2n), each reduction a step shorter on the path every step
/// waits for; right for n < 2^61, where every product stays below n * 2^64.
template <bool kLoosely>
std::uint64_t rho(const Montgomery& mod, std::uint64_t c) {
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
    const std::uint64_t found = n < (1ull << 61) ? rho<true>(mod, c) : rho<false>(mod, c);
    if (found != n) return found;
  }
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
  // Split what is left into its primes (at most six, each at least kFirstUntried).
  std::array<std::uint64_t, 8> pending{n};
  std::size_t count = 1;
  while (count > 0) {
    const std::uint64_t m = pending[--count];
    if (m < kFirstUntried * kFirstUntried || millerRabin(m)) {
      if (m <= hi) factors.add(m, 1);
      continue;
    }
    const std::uint64_t d = properFactor(m);
    pending[count++] = d;
    pending[count++] = m / d;
  }
  return factors.least(lo, hi);
}

}  // namespace volsum::machine
