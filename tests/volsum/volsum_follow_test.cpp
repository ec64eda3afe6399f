// volsum and volsum16 in a real terminal follow their machine with no key pressed: a machine
// file rewritten, and on the host a volume mounted and unmounted (in a private mount
// namespace), each shown by itself with the list's first line and the focus kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/inner_half.h"
#include "tests/support/scratch_mounts.h"
#include "tests/support/tmux_session.h"

namespace {

using volsum::testing::runArgv;
using volsum::testing::TmuxSession;

const std::string kSource = VOLSUM_SOURCE_DIR;

struct Program {
  const char* path;
  const char* title;
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.path; }
const Program kPrograms[] = {{VOLSUM_PATH, "VOLSUM  - Disk free space"},
                             {VOLSUM16_PATH, "VOLSUM16- Disk free space"}};

/// The screen's rows, one string each.
std::vector<std::string> rowsOf(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

/// The first line of the listing: the row below the column ruler ("  --  G---M---K----").
std::string firstListLine(const std::string& screen) {
  const std::vector<std::string> rows = rowsOf(screen);
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    if (rows[i].find("G---M---K") != std::string::npos) return rows[i + 1];
  }
  return "";
}

class FollowingDialog : public ::testing::TestWithParam<Program> {};

// The machine file gains a drive while the list is scrolled and has the focus: the drive shows
// by itself, the list's first line stays, and Home still goes to the list.
TEST_P(FollowingDialog, ShowsADriveAddedToItsMachineFileWithTheListAsItWas) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Program& p = GetParam();
  TmuxSession s({.cols = 80, .rows = 24});
  const std::string machine = s.dir() + "/machine.toml";
  {
    std::ifstream in(kSource + "/examples/office.toml");
    std::ofstream(machine) << in.rdbuf();
  }
  ASSERT_TRUE(s.start({p.path}, {"VOLSUM_MACHINE=" + machine, "TERM=xterm-256color"})) << s.error();
  ASSERT_TRUE(s.waitFor(p.title)) << s.capture();
  ASSERT_TRUE(s.waitFor("L:")) << s.capture();
  s.keys("Tab", "Tab", "Tab");  // Quit, Help, the list
  s.keys("End");
  ASSERT_TRUE(TmuxSession::waitUntil([&] {
    return firstListLine(s.capture()).find("D:") != std::string::npos;
  })) << s.capture();
  const std::string before = s.capture();
  EXPECT_EQ(before.find("FRESH"), std::string::npos) << before;

  std::ofstream(machine, std::ios::app)
      << "\n[drive.F]\nfs = \"JFS\"\nlabel = \"FRESH\"\nbytes_per_sector = 512\n"
         "sectors_per_unit = 8\nunits_total = 50000\nunits_free = 25000\n";
  ASSERT_TRUE(s.waitFor("FRESH")) << s.capture();
  const std::string after = s.capture();
  EXPECT_EQ(firstListLine(after), firstListLine(before)) << before << after;
  EXPECT_NE(after.find("9,022,513,152"), std::string::npos) << after;  // the new grand total
  // The title, buttons and key line as they were: only the listing and the totals changed.
  const std::vector<std::string> was = rowsOf(before), now = rowsOf(after);
  ASSERT_EQ(was.size(), now.size());
  for (std::size_t row = 0; row < was.size(); ++row) {
    const bool listing = was[row].find("Total") != std::string::npos ||
                         (row > 7 && row < 16);  // the list's rows at 80 x 24
    if (!listing) {
      EXPECT_EQ(now[row], was[row]) << "row " << row << "\n" << before << after;
    }
  }
  s.keys("Home");  // the list still has the focus
  EXPECT_TRUE(TmuxSession::waitUntil([&] {
    return firstListLine(s.capture()).find("C:") != std::string::npos;
  })) << s.capture();
  s.keys("M-q");
  EXPECT_EQ(s.exitStatus(), 0);
  EXPECT_EQ(s.settingsAfter(), s.settingsBefore());
  EXPECT_EQ(s.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Both, FollowingDialog, ::testing::ValuesIn(kPrograms),
                         [](const auto& param) {
                           return std::string(param.param.path).find("volsum16") ==
                                          std::string::npos
                                      ? "volsum"
                                      : "volsum16";
                         });

// ---- the host, in a private mount namespace ----------------------------------------------------

TEST(FollowingDialogOnTheHost, ShowsAVolumeMountedAndUnmountedWithNoKeyPressed) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  if (access("/dev/loop-control", R_OK | W_OK) != 0) GTEST_SKIP() << "no loop devices here";
  if (!runArgv({"mkfs.ext4", "-V"}, {}, std::chrono::milliseconds(10000)).ok()) {
    GTEST_SKIP() << "no mkfs.ext4 here";
  }
  volsum::testing::runInnerHalfInPrivateNamespace(
      "InnerFollowingDialogOnTheHost.ShowsAVolumeMountedAndUnmountedWithNoKeyPressed");
}

class InnerFollowingDialogOnTheHost : public volsum::testing::InnerHalf {};

TEST_F(InnerFollowingDialogOnTheHost, ShowsAVolumeMountedAndUnmountedWithNoKeyPressed) {
  volsum::testing::ScratchMounts scratch("volsum-follow");
  ASSERT_FALSE(scratch.dir().empty());
  if (const std::string why = volsum::testing::loopDevicesUnusable(scratch.dir()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  // The new volume takes the first free letter: it must show among the list's lines.
  const volsum::testing::CommandResult map = runArgv({DRIVEMAP_PATH});
  ASSERT_TRUE(map.ok()) << map.describe();
  if (rowsOf(map.out).size() > 5)
    GTEST_SKIP() << "too many volumes here to see a new one:\n" << map.out;
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.path);
    // The tmux server starts here, so the program shares this namespace's mounts.
    TmuxSession s({.cols = 80, .rows = 24});
    ASSERT_TRUE(s.start({p.path}, {"VOLSUM_MACHINE", "TERM=xterm-256color", "DISPLAY"}))
        << s.error();
    ASSERT_TRUE(s.waitFor("Refresh")) << s.capture();
    ASSERT_TRUE(s.waitFor("C:")) << s.capture();
    s.keys("Tab");  // the focus on Quit
    const std::string target = scratch.makeDir("stick");
    std::string why;
    ASSERT_TRUE(scratch.mountExt4({.label = "FOLLOWME"}, target, why)) << why;
    EXPECT_TRUE(s.waitFor("FOLLOWME")) << s.capture();
    EXPECT_TRUE(scratch.unmount(target));
    EXPECT_TRUE(s.waitGone("FOLLOWME")) << s.capture();
    s.keys("Space");  // Quit, which kept the focus
    EXPECT_EQ(s.exitStatus(), 0);
    EXPECT_EQ(s.errors(), "");
  }
}

}  // namespace
