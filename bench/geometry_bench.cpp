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
constexpr Counts kCounts[] = {
    {4096, 5368692716, 5331253031},
    {4096, 5368692716, 0},
    {4096, 886043065291, 886043065291},
    {1, 15150203419369, 0},
};

void BM_ScaleGeometry(benchmark::State& state) {
  const Counts& c = kCounts[state.range(0)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(volsum::machine::scaleGeometry(c.fragmentSize, c.blocks, c.available));
  }
}
BENCHMARK(BM_ScaleGeometry)->DenseRange(0, 3);

void BM_ReferenceScaleGeometry(benchmark::State& state) {
  const Counts& c = kCounts[state.range(0)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        volsum::machine::reference::scaleGeometry(c.fragmentSize, c.blocks, c.available));
  }
}
BENCHMARK(BM_ReferenceScaleGeometry)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
