// The hot rules against plain 64-bit references.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/listing.h"
#include "core/size_calculator.h"
#include "core/test_support.h"

namespace {

// The fixed seed gives every benchmark the same 4096 counts. Shifting each by 0 to 39 bits mixes
// small and large magnitudes, and the remainder keeps them below 4 × 10^18.
std::vector<std::uint64_t> sampleCounts() {
  std::mt19937_64 rng(42);
  std::vector<std::uint64_t> v(4096);
  for (auto& x : v) x = (rng() >> (rng() % 40)) % 4000000000000000000ull;
  return v;
}

void BM_ToDecimalPair(benchmark::State& state) {
  SizeCalculator calc;
  const auto counts = sampleCounts();
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index without a division (4096 & 4095 is 0), which works only while the
    // sample size is a power of two.
    const std::uint64_t c = counts[i++ & 4095];
    // Splits the count into its two words: 5,000,000,000 becomes high 1 and low 705,032,704.
    const BigSize v(static_cast<std::uint32_t>(c >> 32), static_cast<std::uint32_t>(c));
    BigSize pair;
    calc.toDecimalPair(&v, &pair);
    benchmark::DoNotOptimize(pair);
  }
}
BENCHMARK(BM_ToDecimalPair);

void BM_ReferenceDivide(benchmark::State& state) {
  const auto counts = sampleCounts();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::uint64_t c = counts[i++ & 4095];
    // The same split as a native division: 7,234,567,890 gives 7 and 234,567,890. Both results are
    // handed to DoNotOptimize, or the compiler could drop the divisions.
    benchmark::DoNotOptimize(c / 1000000000u);
    benchmark::DoNotOptimize(c % 1000000000u);
  }
}
BENCHMARK(BM_ReferenceDivide);

void BM_SizeCell(benchmark::State& state) {
  volsum::testing::FreshSurvey fresh;
  const auto counts = sampleCounts();
  std::size_t i = 0;
  char cell[32];
  for (auto _ : state) {
    const std::uint64_t c = counts[i++ & 4095];
    const BigSize v(static_cast<std::uint32_t>(c >> 32), static_cast<std::uint32_t>(c));
    sizeCell(fresh.calc(), fresh.survey(), &v, 'K', cell);
    benchmark::DoNotOptimize(cell);
  }
}
BENCHMARK(BM_SizeCell);

// to_chars and a grouping pass: what a cell costs with a 64-bit integer.
void BM_ReferenceToChars(benchmark::State& state) {
  const auto counts = sampleCounts();
  std::size_t i = 0;
  char digits[24];
  char cell[14];
  for (auto _ : state) {
    const std::uint64_t c = counts[i++ & 4095] / 1000;
    const auto end = std::to_chars(digits, digits + sizeof digits, c).ptr;
    const auto n = static_cast<int>(end - digits);
    int out = 13;
    cell[13] = '\0';
    // Fills the cell from its right end. For 1234567 it places 7, 6, 5, a comma, 4, 3, 2, a comma
    // and 1, which leaves out at 4, so four blanks go in front. g is reset before the digit is
    // placed, so that digit counts as the first of its group.
    for (int d = n - 1, g = 0; d >= 0 && out > 0; --d, ++g) {
      if (g == 3) {
        cell[--out] = ',';
        g = 0;
      }
      if (out > 0) cell[--out] = digits[d];
    }
    std::memset(cell, ' ', static_cast<std::size_t>(out));
    benchmark::DoNotOptimize(cell);
  }
}
BENCHMARK(BM_ReferenceToChars);

// The whole listing body for 24 drives, as the console prints it.
void BM_Listing24Drives(benchmark::State& state) {
  volsum::testing::FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    // The constructor links the record into the survey's list and the survey deletes it, so it is
    // not deleted here.
    auto* e = new DriveEntry();
    e->letter = letter;
    e->driveType = letter < 'L' ? 'L' : 'R';
    e->probed = 1;
    e->removable = 0;
    e->bytesPerSector = 512;
    e->sectorsPerUnit = 8;
    // The letter's code makes each capacity different: C has 100,000,067 units of 4096 bytes, or
    // 409,600,274,432 bytes, which needs both words of a BigSize.
    e->unitsTotal = 100000000u + static_cast<std::uint32_t>(letter);
    e->unitsFree = 30000000u;
    copyTextField(e->fsName, "EXT4");
    copyTextField(e->volumeText, "DATA         Ser.# 1A2B:3C4D");
  }
  // Totals and unit are settled once before the loop, so only the printing steps are timed.
  fresh.calc().computeTotals();
  chooseUnit(s, fresh.calc());
  std::size_t bytes = 0;
  for (auto _ : state) {
    buildUnitRuler(s);
    walkListingBody(s, fresh.calc(), true, [&](ListingPiece, const char* line, const DriveEntry*) {
      bytes += std::strlen(line);
    });
    formatTotalsLine(s, fresh.calc(), textid::kGrandTotal, s.grandCapacity, s.grandFree);
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_Listing24Drives);

}  // namespace

BENCHMARK_MAIN();
