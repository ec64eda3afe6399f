// Volumes whose figures no disk at hand has, from a FUSE file system of ours that answers
// statfs with configured values: 0 blocks, more available than total, a block size unlike
// the fragment size, 9 PB with figures that no unit divides, 20 PB, 4 EiB, 8 EiB, one without
// a limit. Expected of `volsumd /T /m /S`: every cell either the size in millions of bytes,
// understated by less than one allocation unit where the volume cannot be told exactly (see
// platform/machine/geometry_scale.cpp), or thirteen '*' where the count has more than ten
// digits; never a number that is wrong by more than that, never a total that wrapped.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine/host_machine.h"
#include "tests/fault/fault_support.h"

namespace {

using namespace volsum::testing;  // NOLINT: the fault suite uses most of its support

__extension__ typedef unsigned __int128 Wide;

struct VolumeCase {
  const char* name;  ///< also the remote name "srv:/<name>"
  std::uint64_t frsize;
  std::uint64_t blocks;
  std::uint64_t bavail;
  std::uint64_t bsize;  ///< 0: the same as frsize
  bool exact;           ///< some unit size tells this volume exactly
};

Wide bytes(std::uint64_t a, std::uint64_t b) { return static_cast<Wide>(a) * b; }

constexpr Wide kCellLimit = 10000000000ull;  // ten digits
constexpr Wide kUnitBound = static_cast<Wide>(1) << 32;
const std::string kStars(13, '*');

/// The number in a cell ("1,234" -> 1234); false for Unknown or the overflow marks.
bool cellNumber(const std::string& cell, Wide& value) {
  value = 0;
  bool digits = false;
  for (const char ch : cell) {
    if (ch >= '0' && ch <= '9') {
      value = value * 10 + static_cast<unsigned>(ch - '0');
      digits = true;
    } else if (ch != ',' && ch != ' ' && ch != '>') {
      return false;
    }
  }
  return digits;
}

/// Checks one cell against a byte count known to lie in loBytes .. hiBytes (the true count,
/// less the rounding allowed, or a count that changes while we look), shown in millions: the
/// number, Unknown below one million, or the overflow marks when it cannot fit.
void expectCell(const std::string& cell, Wide loBytes, Wide hiBytes, const std::string& what) {
  const Wide hi = hiBytes / 1000000;
  const Wide lo = loBytes / 1000000;
  if (lo >= kCellLimit) {
    EXPECT_EQ(cell, kStars) << what;
    return;
  }
  if (hi == 0) {
    EXPECT_EQ(cell, "      Unknown") << what;
    return;
  }
  Wide shown = 0;
  if (cell == kStars && hi >= kCellLimit) return;  // understated still beyond ten digits
  ASSERT_TRUE(cellNumber(cell, shown)) << what << ": \"" << cell << "\"";
  EXPECT_TRUE(shown >= lo && shown <= hi)
      << what << ": shown " << static_cast<unsigned long long>(shown) << ", true "
      << static_cast<unsigned long long>(lo) << " .. " << static_cast<unsigned long long>(hi);
}

/// lo .. hi bytes of a count understated by less than allowance.
std::pair<Wide, Wide> within(Wide trueBytes, Wide allowance) {
  return {trueBytes > allowance ? trueBytes - allowance : 0, trueBytes};
}

/// The listing line holding text, "" when none does.
std::string lineWith(const std::string& listing, const std::string& text) {
  for (const std::string& line : linesOf(listing)) {
    if (line.find(text) != std::string::npos) return line;
  }
  return "";
}

/// Mounts every case, lists, and checks each drive line and the grand total.
void checkVolumes(const std::vector<VolumeCase>& cases) {
  ScratchMounts scratch("volsum-fault");
  for (const VolumeCase& c : cases) {
    const std::string target = scratch.makeDir(c.name);
    std::string why;
    const std::uint64_t bsize = c.bsize != 0 ? c.bsize : c.frsize;
    if (!scratch.startFuse(
            VOLSUM_FUSE_ANSWERS, target,
            {"--frsize", std::to_string(c.frsize), "--bsize", std::to_string(bsize), "--blocks",
             std::to_string(c.blocks), "--bavail", std::to_string(c.bavail), "--fsname",
             std::string("srv:/") + c.name, "--subtype", "sshfs"},
            why)) {
      GTEST_SKIP() << why;
    }
  }
  const CommandResult run =
      runArgv({VOLSUMD_PATH, "/T", "/m", "/S"}, {"VOLSUM_DEADLINE_MS=5000", "VOLSUM_MACHINE"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(terminalHazard(run.out), "");
  // The host's own lettered volumes count in the grand total too: C: ("/") and whatever else
  // this host letters (a second disk, another test's loop volume), unless it is removable (a
  // USB stick is listed, not counted; CDs are not listed). Each adds what its line shows, in
  // whole millions, understated by less than one million: taken from the same listing, for
  // other tests change their free space meanwhile.
  std::set<char> removable;
  {
    volsum::machine::HostMachine host(std::chrono::milliseconds(5000));
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
      const volsum::machine::Drive* drive = host.drive(letter);
      if (drive != nullptr && drive->removable) removable.insert(letter);
    }
  }
  Wide capacityLo = 0;
  Wide capacityHi = 0;
  Wide freeLo = 0;
  Wide freeHi = 0;
  for (const std::string& line : linesOf(run.out)) {
    // A drive line: "  X:  " and the cells; the cases' own lines are checked below.
    if (line.size() < 34 || line.compare(0, 2, "  ") != 0 || line[3] != ':' || line[2] < 'C' ||
        line[2] > 'Z' || line.find("srv:/") != std::string::npos || removable.count(line[2]) != 0) {
      continue;
    }
    for (const bool free : {false, true}) {
      const std::string cell = line.substr(free ? 21 : 6, 13);
      Wide millions = 0;
      // Unknown: less than one million, or not ready (nothing).
      if (cell != "      Unknown") {
        ASSERT_TRUE(cellNumber(cell, millions)) << line;
      }
      (free ? freeLo : capacityLo) += millions * 1000000;
      (free ? freeHi : capacityHi) += millions * 1000000 + 999999;
    }
  }
  for (const VolumeCase& c : cases) {
    const std::string line = lineWith(run.out, std::string("srv:/") + c.name);
    ASSERT_FALSE(line.empty()) << c.name << " is not listed:\n" << run.out;
    ASSERT_GE(line.size(), 34u) << line;
    const Wide allowance = c.exact ? 0 : kUnitBound;
    const auto capacity = within(bytes(c.frsize, c.blocks), allowance);
    const auto free = within(bytes(c.frsize, std::min(c.bavail, c.blocks)), allowance);
    expectCell(line.substr(6, 13), capacity.first, capacity.second,
               std::string(c.name) + " capacity");
    expectCell(line.substr(21, 13), free.first, free.second, std::string(c.name) + " free");
    if (capacity.second != 0) {
      capacityLo += capacity.first;
      capacityHi += capacity.second;
      freeLo += free.first;
      freeHi += free.second;
    }
  }
  // The grand total has no more than 2^64 - 1 bytes: beyond, it must show overflow.
  const Wide top = (static_cast<Wide>(1) << 64) - 1;
  const std::string total = lineWith(run.out, "Total");
  ASSERT_GE(total.size(), 34u) << run.out;
  expectCell(total.substr(6, 13), std::min(capacityLo, top), std::min(capacityHi, top),
             "grand capacity");
  expectCell(total.substr(21, 13), std::min(freeLo, top), std::min(freeHi, top), "grand free");

  // drivemap lists each with its remote name, ready.
  const CommandResult map = runArgv({VOLSUM_DRIVEMAP}, {"VOLSUM_DEADLINE_MS=5000"});
  EXPECT_EQ(map.exitCode, 0);
  EXPECT_EQ(terminalHazard(map.out), "");
  for (const VolumeCase& c : cases) {
    EXPECT_NE(map.out.find(std::string("  SSHFS  srv:/") + c.name + "  ready\n"), std::string::npos)
        << map.out;
  }
}

TEST(OddGeometry, SmallOddFigures) { runInnerHalfInPrivateNamespace("InnerFault.SmallOddFigures"); }
TEST(OddGeometry, SmallOddFiguresBesideAnotherLetteredVolume) {
  runInnerHalfInPrivateNamespace("InnerFault.SmallOddFiguresBesideAnotherLetteredVolume");
}
TEST(OddGeometry, HugeVolumes) { runInnerHalfInPrivateNamespace("InnerFault.HugeVolumes"); }
TEST(OddGeometry, TotalsBeyondTwoToTheSixtyFour) {
  runInnerHalfInPrivateNamespace("InnerFault.TotalsBeyondTwoToTheSixtyFour");
}

const std::vector<VolumeCase> kSmallOddFigures = {
    {"zero-blocks", 4096, 0, 0, 0, true},
    {"more-free-than-total", 4096, 1000000, 5000000, 0, true},
    {"bsize-unlike-frsize", 4096, 2500000, 1000000, 1048576, true},
    {"odd-fragment", 1000, 123456789, 98765, 0, true},
    // 9 PB whose free count shares no factor with the total: rounded to whole units.
    {"nine-pb-rounded", 4096, 2197265625000ull, 1234567890121ull, 0, false},
};

TEST_F(InnerFault, SmallOddFigures) { checkVolumes(kSmallOddFigures); }

// The host may letter more than "/" (a second disk, a USB stick, another test's loop volume):
// the grand total counts them too, and so does the expected one.
TEST_F(InnerFault, SmallOddFiguresBesideAnotherLetteredVolume) {
  ScratchMounts other("volsum-fault-host");
  if (const std::string why = loopDevicesUnusable(other.dir()); !why.empty()) GTEST_SKIP() << why;
  std::string why;
  ASSERT_TRUE(other.mountExt4({.label = "OTHER", .size = "64M"}, other.makeDir("disk"), why))
      << why;
  checkVolumes(kSmallOddFigures);
}

TEST_F(InnerFault, HugeVolumes) {
  checkVolumes({
      {"twenty-pb", 4096, 4882812500000ull, 1220703125000ull, 0, true},
      {"four-eib", 4096, 1ull << 50, 1ull << 49, 0, false},
      {"eight-eib", 4096, 1ull << 51, 1ull << 49, 0, false},
  });
}

TEST_F(InnerFault, TotalsBeyondTwoToTheSixtyFour) {
  // A volume without a limit (all blocks) beside 20 TB: the sum passes 2^64.
  checkVolumes({
      {"no-limit", 4096, ~0ull, ~0ull, 0, false},
      {"twenty-tb", 4096, 4882812500ull, 1000, 0, true},
  });
}

}  // namespace
