/*
 * Checks computeTotals on drive lists built by hand, with no probing of real drives. Each test
 * makes a FreshSurvey first, adds entries, runs the calculation and reads the results from the
 * survey or from the entries. The larger expected values are worked out in 128-bit integers, so
 * they cannot wrap where the 64-bit sizes reach their limit.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/disk_survey.h"
#include "core/size_calculator.h"
#include "core/test_support.h"

namespace {

using volsum::testing::FreshSurvey;
using volsum::testing::u128;

// The defaults describe a probed drive that is neither removable nor excluded, so a test spells
// out only what differs.
struct DriveSetup {
  char letter;
  char type;
  std::uint32_t bytesPerSector, sectorsPerUnit, unitsTotal, unitsFree;
  int removable = 0;
  int excluded = 0;
  int probed = 1;
};

DriveEntry* add(const DriveSetup& s) {
  // Nothing here links the entry, yet the tests find it from the survey's head: construction does
  // that, so a FreshSurvey must already exist.
  auto* e = new DriveEntry();
  e->letter = s.letter;
  e->driveType = s.type;
  e->bytesPerSector = s.bytesPerSector;
  e->sectorsPerUnit = s.sectorsPerUnit;
  e->unitsTotal = s.unitsTotal;
  e->unitsFree = s.unitsFree;
  e->removable = static_cast<std::uint8_t>(s.removable);
  e->excluded = s.excluded;
  e->probed = s.probed;
  return e;
}

// The cast comes before the shift so that no high bits are lost, and the wide result lets tests
// add two sizes without wrapping.
u128 value(const BigSize& b) { return (static_cast<u128>(b.high) << 32) | b.low; }

TEST(ComputeTotals, SizesOfAProbedDrive) {
  FreshSurvey fresh;
  DriveEntry* c = add({'C', 'L', 512, 4, 65524, 1000});
  fresh.calc().computeTotals();
  // 512 * 4 = 2048 bytes per unit, times 65524 units; the free space is 2048 * 1000.
  EXPECT_EQ(value(c->capacity), 134193152u);
  EXPECT_EQ(value(c->freeSpace), 2048000u);
}

TEST(ComputeTotals, CountsOnlyFixedNonCdDrivesAndSumsThemByKind) {
  FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  add({'C', 'L', 512, 8, 4000000, 1000000});
  DriveEntry* d = add({'D', 'L', 512, 64, 4000000, 4000000, /*removable=*/1});
  DriveEntry* e = add({'E', 'L', 2048, 1, 300000, 0, 0, /*excluded=*/1});
  add({'F', 'L', 512, 8, 100, 50, 0, 0, /*probed=*/0});
  add({'L', 'R', 512, 64, 200000, 50000});
  // Type ' ' is neither local nor remote: its 4096 * 1000 = 4096000 bytes go into the remote sums,
  // but it is not counted as a remote drive.
  add({'N', ' ', 4096, 1, 1000, 10});
  add({'R', 'R', 512, 1, 0, 0});  // remote with no size: not a remote drive for the count
  fresh.calc().computeTotals();

  const u128 c = static_cast<u128>(512) * 8 * 4000000;
  const u128 cFree = static_cast<u128>(512) * 8 * 1000000;
  const u128 l = static_cast<u128>(512) * 64 * 200000;
  const u128 lFree = static_cast<u128>(512) * 64 * 50000;
  const u128 n = 4096000;
  EXPECT_EQ(value(s.localCapacity), c);
  EXPECT_EQ(value(s.localFree), cFree);
  EXPECT_EQ(value(s.remoteCapacity), l + n);
  EXPECT_EQ(value(s.remoteFree), lFree + 40960);
  EXPECT_EQ(value(s.grandCapacity), c + l + n);
  EXPECT_EQ(value(s.grandFree), cFree + lFree + 40960);
  // Only L: counts, since N: lacks type 'R' and R: has no units.
  EXPECT_EQ(s.remoteCount, 1);
  EXPECT_EQ(s.singleList, 0);
  // Listed drives keep their sizes even when they are not counted.
  EXPECT_EQ(value(d->capacity), static_cast<u128>(512) * 64 * 4000000);
  EXPECT_EQ(value(e->capacity), static_cast<u128>(2048) * 300000);
  // The removable drive is larger and freer than C: but is never the largest drive.
  for (DriveEntry* r = s.head; r != nullptr; r = r->next) {
    EXPECT_EQ(r->largestCapacityLetter, 'C');
    EXPECT_EQ(r->largestFreeLetter, 'C');
    EXPECT_EQ(value(r->largestCapacity), c);
    EXPECT_EQ(value(r->largestFree), cFree);
  }
}

TEST(ComputeTotals, TheEarlierLetterWinsATie) {
  FreshSurvey fresh;
  add({'C', 'L', 512, 8, 1000, 10});
  add({'D', 'L', 512, 8, 1000, 900});
  // All three capacities are equal, so C: keeps that mark. For free space D: beats C: with 900
  // units to 10, and the equal E: does not replace it.
  add({'E', 'L', 512, 8, 1000, 900});
  fresh.calc().computeTotals();
  EXPECT_EQ(fresh.survey().head->largestCapacityLetter, 'C');
  EXPECT_EQ(fresh.survey().head->largestFreeLetter, 'D');
}

TEST(ComputeTotals, NoLocalDriveMarksNothingAndNoRemoteMakesOneList) {
  FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  DriveEntry* l = add({'L', ' ', 512, 8, 1000, 10});
  fresh.calc().computeTotals();
  // A zero letter matches no drive, so no line is marked as the largest.
  EXPECT_EQ(l->largestCapacityLetter, 0);
  EXPECT_EQ(l->largestFreeLetter, 0);
  EXPECT_EQ(value(l->largestCapacity), 0u);
  EXPECT_EQ(s.remoteCount, 0);
  EXPECT_EQ(s.singleList, 'S');
  // A later run that finds a remote drive leaves the single list in place, and counts anew.
  l->driveType = 'R';
  fresh.calc().computeTotals();
  // Run twice because a count that was not reset would reach 2 here.
  fresh.calc().computeTotals();
  EXPECT_EQ(s.remoteCount, 1);
  EXPECT_EQ(s.singleList, 'S');
}

TEST(ComputeTotals, GrandTotalsNeedTheCarry) {
  FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  // Two remote drives of almost 2^63 bytes each: the grand total needs the carry.
  add({'L', 'R', 0x8000, 0xFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu});
  add({'M', 'R', 0x8000, 0xFFFF, 0xFFFFFFFFu, 0x1});
  add({'C', 'L', 4096, 1, 0xFFFFFFFFu, 7});
  fresh.calc().computeTotals();
  const u128 unit = static_cast<u128>(0x8000) * 0xFFFF;
  const u128 wrap = static_cast<u128>(1) << 64;
  // The two capacities together come to about 2^64 - 2^48, and C: adds only about 2^44 for the
  // grand total. Both sums still fit in 64 bits, so min does not cap them.
  EXPECT_EQ(value(s.remoteCapacity), std::min(unit * 0xFFFFFFFFu * 2, wrap - 1));
  EXPECT_EQ(value(s.grandCapacity),
            std::min(value(s.localCapacity) + value(s.remoteCapacity), wrap - 1));
  EXPECT_EQ(value(s.grandFree), std::min(value(s.localFree) + value(s.remoteFree), wrap - 1));
}

TEST(ComputeTotals, TotalsBeyondTwoToTheSixtyFourStayAtTheTop) {
  FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  // Three remote volumes of almost 2^63 bytes and a 20 TB local disk.
  add({'L', 'R', 0x8000, 0xFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu});
  add({'M', 'R', 0x8000, 0xFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu});
  add({'N', 'R', 0x8000, 0xFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu});
  add({'C', 'L', 4096, 1024, 4768371, 100});
  fresh.calc().computeTotals();
  const u128 top = (static_cast<u128>(1) << 64) - 1;
  // Two of these volumes just fit below 2^64 and the third goes past it, so the sum must stop at
  // the top instead of wrapping to a small number.
  EXPECT_EQ(value(s.remoteCapacity), top);
  EXPECT_EQ(value(s.grandCapacity), top);
  // The remote volumes are entirely free, so the free space passes the limit as well.
  EXPECT_EQ(value(s.grandFree), top);
}

}  // namespace
