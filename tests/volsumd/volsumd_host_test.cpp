// volsumd on the real host: every listed volume agrees with df -B1 for its mount point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/host_machine.h"
#include "tests/support/command.h"
#include "tests/support/inner_half.h"

namespace {

using volsum::testing::CommandResult;
using volsum::testing::runArgv;

struct DfAnswer {
  std::uint64_t size = 0;
  std::uint64_t avail = 0;
  bool ok = false;
};

DfAnswer df(const std::string& mountPoint) {
  const CommandResult r =
      runArgv({"/bin/df", "-B1", "--output=size,avail", mountPoint}, {}, std::chrono::seconds(10));
  DfAnswer a;
  std::stringstream s(r.out);
  std::string header;
  std::getline(s, header);
  a.ok = r.exitCode == 0 && static_cast<bool>(s >> a.size >> a.avail);
  return a;
}

// A 13-character size cell of the listing as a number of listing units; marks and commas go.
bool cellValue(const std::string& cell, std::uint64_t& value) {
  value = 0;
  bool digits = false;
  for (const char ch : cell) {
    if (ch >= '0' && ch <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(ch - '0');
      digits = true;
    }
  }
  return digits;
}

// Checks every drive line of a /T /S listing against df -B1 for the drive's mount point;
// returns how many lines were checked. Mount points with a label are returned in labelled.
int expectAgreesWithDf(const std::string& listing,
                       std::vector<std::pair<std::string, std::string>>* shown = nullptr) {
  std::vector<std::string> lines;
  std::stringstream s(listing);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  // The unit from the ruler: 'K' above the last digit (index 14) in bytes, index 18 in
  // thousands; 'M' at index 18 in millions.
  std::uint64_t unit = 0;
  for (const std::string& l : lines) {
    if (l.rfind("  --", 0) == 0 && l.find('G') != std::string::npos && l.size() > 18) {
      unit = l[14] == 'K' ? 1 : l[18] == 'K' ? 1000 : 1000000;
      break;
    }
  }
  EXPECT_NE(unit, 0u) << listing;
  if (unit == 0) return 0;

  volsum::machine::HostMachine host;
  host.refresh();
  int checked = 0;
  for (const std::string& l : lines) {
    if (l.size() < 34 || l.compare(0, 2, "  ") != 0 || l[3] != ':') continue;
    const volsum::machine::Drive* d = host.drive(l[2]);
    EXPECT_NE(d, nullptr) << l;
    if (d == nullptr) continue;
    if (shown != nullptr) shown->emplace_back(d->mountPoint, l);
    std::uint64_t capacity = 0;
    std::uint64_t free = 0;
    if (!cellValue(l.substr(5, 14), capacity) || !cellValue(l.substr(20, 14), free)) continue;
    const DfAnswer a = df(d->mountPoint);
    if (!a.ok) continue;
    const volsum::machine::AllocationAnswer g = host.allocation(l[2]);
    const std::uint64_t unitBytes =
        std::uint64_t{g.geometry.bytesPerSector} * g.geometry.sectorsPerUnit;
    // The geometry understates by less than one allocation unit, the cell drops the digits
    // below its unit; free space may move while the test runs.
    const std::uint64_t slack = unitBytes + unit;
    EXPECT_LE(capacity * unit, a.size) << l;
    EXPECT_GE(capacity * unit + slack, a.size) << l << " df " << a.size;
    const std::uint64_t drift = 256ull << 20;
    EXPECT_LE(free * unit, a.avail + drift) << l << " df " << a.avail;
    EXPECT_GE(free * unit + slack + drift, a.avail) << l << " df " << a.avail;
    ++checked;
  }
  return checked;
}

TEST(VolsumdHost, EveryListedVolumeAgreesWithDf) {
  const CommandResult r = runArgv({VOLSUMD_PATH, "/T", "/S"}, {"VOLSUM_MACHINE"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GT(expectAgreesWithDf(r.out), 0) << r.out;
}

bool succeeds(const std::vector<std::string>& command) {
  return runArgv(command, {}, std::chrono::seconds(30)).ok();
}

// Two loop-mounted ext4 volumes with labels, in a private mount namespace: this binary runs
// again under unshare -m with only the inner half selected.
TEST(VolsumdHost, LoopVolumesInAPrivateNamespace) {
  if (access("/dev/loop-control", R_OK | W_OK) != 0) GTEST_SKIP() << "no loop devices here";
  if (!succeeds({"/sbin/mkfs.ext4", "-V"})) GTEST_SKIP() << "no mkfs.ext4 here";
  volsum::testing::runInnerHalfInPrivateNamespace("InnerVolsumdHost.LoopVolumes",
                                                  {.env = {"VOLSUM_MACHINE"}});
}

class InnerVolsumdHost : public volsum::testing::InnerHalf {};

TEST_F(InnerVolsumdHost, LoopVolumes) {
  char pattern[] = "/tmp/volsumd-host-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  struct Volume {
    const char* name;
    const char* size;
    const char* label;
  };
  const Volume volumes[] = {{"a", "24M", "DOSDATA"}, {"b", "40M", "LONGLABEL12"}};
  std::vector<std::string> mounted;
  for (const Volume& v : volumes) {
    const std::string image = dir + "/" + v.name + ".img";
    const std::string target = dir + "/" + v.name;
    ASSERT_TRUE(succeeds({"/usr/bin/truncate", "-s", v.size, image}));
    ASSERT_TRUE(succeeds({"/sbin/mkfs.ext4", "-q", "-F", "-L", v.label, image}));
    ASSERT_TRUE(succeeds({"/bin/mkdir", "-p", target}));
    ASSERT_TRUE(succeeds({"/bin/mount", "-o", "loop", image, target}));
    mounted.push_back(target);
  }
  const CommandResult r = runArgv({VOLSUMD_PATH, "/T", "/S"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::pair<std::string, std::string>> shown;
  EXPECT_GE(expectAgreesWithDf(r.out, &shown), 3) << r.out;
  // Labels through DOS: find-first's 8.3 name without its dot, filled to twelve characters.
  int labelled = 0;
  for (const auto& [mountPoint, line] : shown) {
    if (mountPoint == mounted[0]) {
      EXPECT_NE(line.find("EXT4     DOSDATA     Ser.# "), std::string::npos) << line;
      ++labelled;
    }
    if (mountPoint == mounted[1]) {
      EXPECT_NE(line.find("EXT4     LONGLABEL12 Ser.# "), std::string::npos) << line;
      ++labelled;
    }
  }
  EXPECT_EQ(labelled, 2) << r.out;
  for (auto it = mounted.rbegin(); it != mounted.rend(); ++it) succeeds({"/bin/umount", *it});
  succeeds({"/bin/rm", "-rf", dir});
}

}  // namespace
