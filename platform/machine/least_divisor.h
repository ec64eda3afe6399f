#pragma once
// The divisors of a 64-bit count, found from its factors rather than by trying every candidate:
// what the allocation geometry of a volume asks (platform/machine/geometry_scale.cpp).

#include <cstdint>
#include <vector>

namespace volsum::machine {

/// The least m with lo <= m <= hi that divides n, or 0 when no such m does (and for n = 0).
/// The primes below 1024 are found by trial; what is left, c, is looked through only where a
/// divisor can be: the ranges that the small factors leave for c's own divisors between 1031
/// and c / 1031. Short ranges and ranges whose divisors' cofactors lie in a short one are tried
/// one by one; long ones by squares (t and c / t from x^2 - 4abc = y^2, with the multipliers
/// a / b cut to the ratio c / t^2 along the range); where that would cost more, c is split by
/// Pollard's rho. Measured (release, one core): most counts well below a microsecond; two
/// 32-bit primes with a range of 2^20 near them 1 to 10 us; two primes of 26 to 32 bits whose
/// ratio the range gives to 1 part in 2^10 or so 10 to 15 us, to 1 part in 32 about 50 us;
/// what rho still splits costs some 2 to 6 sqrt(p) steps of 3.6 ns, p its least prime factor:
/// ~15 us for one of 20 bits, ~35 us for 22, ~115 us at most for two of 27 to 28 bits in a
/// range far from both (the costliest kind of counts left).
std::uint64_t leastDivisorBetween(std::uint64_t n, std::uint64_t lo, std::uint64_t hi);

/// gcd(a, b), with gcd(a, 0) = a (binary: shifts and subtractions, no division).
std::uint64_t greatestCommonDivisor(std::uint64_t a, std::uint64_t b);

/// Whether n is prime; exact for every 64-bit n (Miller-Rabin with bases proven for the range).
bool isPrime(std::uint64_t n);

namespace detail {

/// For tests: one piece of a range cut for the square search, t in [lo, hi] by x in
/// [first, last] with the multipliers a / b.
struct SquarePiece {
  std::uint64_t lo, hi, a, b;
  __extension__ unsigned __int128 first, last;
};

/// The pieces [lo, hi] is cut into for c's divisors there with fractions up to `order`
/// (c without a factor below 1031); empty when the range is not cut.
std::vector<SquarePiece> squarePieces(std::uint64_t c, std::uint64_t lo, std::uint64_t hi,
                                      std::uint64_t order);

}  // namespace detail

}  // namespace volsum::machine
