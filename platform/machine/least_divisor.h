#pragma once
// The divisors of a 64-bit count, found from its factors rather than by trying every candidate:
// what the allocation geometry of a volume asks (platform/machine/geometry_scale.cpp).

#include <cstdint>

namespace volsum::machine {

/// The least m with lo <= m <= hi that divides n, or 0 when no such m does (and for n = 0).
/// n is factored (the primes below 1024 by trial, what is left by Miller-Rabin and Pollard's
/// rho, prime factors above hi dropped), then its divisors are walked from the least factor
/// up. Without a factor of 1031 or more to split (most counts), well below a microsecond;
/// splitting costs about the square root of the factor found: a few microseconds for counts
/// of up to 40 bits, ~15 us at most for two primes of 20 bits, up to ~1 ms for two of 32.
std::uint64_t leastDivisorBetween(std::uint64_t n, std::uint64_t lo, std::uint64_t hi);

/// gcd(a, b), with gcd(a, 0) = a (binary: shifts and subtractions, no division).
std::uint64_t greatestCommonDivisor(std::uint64_t a, std::uint64_t b);

/// Whether n is prime; exact for every 64-bit n (Miller-Rabin with bases proven for the range).
bool isPrime(std::uint64_t n);

}  // namespace volsum::machine
