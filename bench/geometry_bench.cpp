// The geometry of a volume from its counts (platform/machine/geometry_scale.cpp): the counts of
// bench/run's state 7 and the costliest kinds of counts, against the search it replaced.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/machine/geometry_scale.h"
#include "platform/machine/geometry_scale_reference.h"

namespace {

struct Counts {
  std::uint64_t fragmentSize, blocks, available;
};

// 0: XFS, 20 TiB, free and total sharing no factor (state 7). 1: the same, full. 2: 4 KiB
// fragments, a full volume of 3.4 PiB whose count is 551503 x 1606597 (two 20-bit primes,
// both split). 3: 1-byte fragments (a remote page), 13.8 TB, 3954373 x 3831253.
// The costliest kinds of counts, chosen against the search: 4: 1-byte fragments, the count
// two 32-bit primes (4294967279 x 4294967291). 5: 16-byte fragments, two 28-bit primes
// (268435367 x 268435399) neither of them in the range. 6: 16-byte fragments, the gcd
// 268435399 x 286331147, the smaller one in a short range. 7: 1-byte fragments, the gcd two
// 26-bit primes 67108859 x 67108879, both near the range's square root, the range 2^20 wide.
// 8: 1-byte fragments, 536870909 x 4290772979, the smaller one in a range 2^20 wide whose
// cofactors all lie near 8 times it. 9: 32-byte fragments, 535822291 x 536870909, the range
// 2^20 wide at a quarter of both (the cofactors' ratio known only to 1 part in 32).
constexpr Counts kCounts[] = {
    {4096, 5368692716, 5331253031},
    {4096, 5368692716, 0},
    {4096, 886043065291, 886043065291},
    {1, 15150203419369, 0},
    {1, 18446743979220271189ull, 0},
    {16, 72057554846356433, 0},
    {16, 1152921235366089795, 1076059819675017142},
    {1, 283726818802920843, 279223218504461782},
    {1, 2303591189548367911, 0},
    {32, 287667400431632519, 0},
};
constexpr int kLast = static_cast<int>(sizeof kCounts / sizeof kCounts[0]) - 1;

void BM_ScaleGeometry(benchmark::State& state) {
  const Counts& c = kCounts[state.range(0)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(volsum::machine::scaleGeometry(c.fragmentSize, c.blocks, c.available));
  }
}
BENCHMARK(BM_ScaleGeometry)->DenseRange(0, kLast);

void BM_ReferenceScaleGeometry(benchmark::State& state) {
  const Counts& c = kCounts[state.range(0)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        volsum::machine::reference::scaleGeometry(c.fragmentSize, c.blocks, c.available));
  }
}
BENCHMARK(BM_ReferenceScaleGeometry)->DenseRange(0, kLast)->Unit(benchmark::kMicrosecond);

}  // namespace
