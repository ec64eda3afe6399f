// volsum and volsum16 in a real terminal: the dialog by keys, as a person uses it, and the
// terminal given back as it was.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/tmux_session.h"

namespace {

using volsum::testing::TmuxSession;

const std::string kSource = VOLSUM_SOURCE_DIR;
const std::string kOffice = "VOLSUM_MACHINE=" + kSource + "/examples/office.toml";

struct Program {
  const char* path;
  const char* title;
  bool gauge;
};
// Test names and messages show the program, not the structure's bytes.
void PrintTo(const Program& p, std::ostream* os) { *os << p.path; }
const Program kPrograms[] = {{VOLSUM_PATH, "VOLSUM  - Disk free space", true},
                             {VOLSUM16_PATH, "VOLSUM16- Disk free space", false}};

class PmProgram : public ::testing::TestWithParam<Program> {};

TEST_P(PmProgram, RefreshHelpEscAndQuitByKeysAt80x24) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Program& p = GetParam();
  TmuxSession s({.cols = 80, .rows = 24});
  ASSERT_TRUE(s.start({p.path}, {kOffice, "TERM=xterm-256color"})) << s.error();
  ASSERT_TRUE(s.waitFor(p.title)) << s.capture();
  ASSERT_TRUE(s.waitFor("Refresh")) << s.capture();
  const std::string first = s.capture();
  // The whole dialog on an 80 x 24 screen: the listing, both totals, all three buttons.
  for (const char* shown : {"Help", "Quit", "Refresh", "C:", "L:", "Total", "Capacity"}) {
    EXPECT_NE(first.find(shown), std::string::npos) << shown << "\n" << first;
  }
  EXPECT_EQ(first.find("100") != std::string::npos, p.gauge) << first;  // the gauge's scale
  EXPECT_NE(first.find("F1 Help"), std::string::npos) << first;

  s.keys("Enter");  // Refresh, the default button: the same listing again
  EXPECT_TRUE(s.waitFor("L:")) << s.capture();
  s.keys("F1");
  EXPECT_TRUE(s.waitFor("dectected")) << s.capture();
  s.keys("Escape");
  EXPECT_TRUE(s.waitGone("dectected")) << s.capture();
  s.keys("Escape");  // the main dialog only beeps
  EXPECT_TRUE(s.waitFor(p.title)) << s.capture();
  s.keys("M-q");
  EXPECT_EQ(s.exitStatus(), 0);
  EXPECT_EQ(s.settingsAfter(), s.settingsBefore());
  EXPECT_EQ(s.errors(), "");
}

TEST_P(PmProgram, ABadOptionPrintsTheUsageAndStillOpensTheDialog) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Program& p = GetParam();
  TmuxSession s({.cols = 100, .rows = 30});
  ASSERT_TRUE(s.start({p.path, "/x"}, {kOffice, "TERM=xterm-256color"})) << s.error();
  ASSERT_TRUE(s.waitFor(p.title)) << s.capture();
  s.keys("M-q");
  EXPECT_EQ(s.exitStatus(), 0);
  // The usage lines stay on the terminal once the dialog has given it back.
  const std::string after = s.captureHistory(200);
  EXPECT_NE(after.find("/k"), std::string::npos) << after;
}

TEST_P(PmProgram, AltF4ClosesAndTheDesktopNamesTheMachine) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Program& p = GetParam();
  TmuxSession s({.cols = 132, .rows = 43});
  ASSERT_TRUE(s.start({p.path}, {kOffice, "TERM=xterm-256color"})) << s.error();
  ASSERT_TRUE(s.waitFor(p.title)) << s.capture();
  EXPECT_NE(s.capture().find("An office desktop"), std::string::npos) << s.capture();
  s.keys("M-F4");
  EXPECT_EQ(s.exitStatus(), 0);
  EXPECT_EQ(s.settingsAfter(), s.settingsBefore());
}

INSTANTIATE_TEST_SUITE_P(Both, PmProgram, ::testing::ValuesIn(kPrograms), [](const auto& param) {
  return std::string(param.param.gauge ? "volsum" : "volsum16");
});

}  // namespace
