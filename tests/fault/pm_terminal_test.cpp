// The PM stand-in's demo program in a real terminal (tmux) under what a terminal does to its
// programs, beyond what platform/pm/e2e covers (normal exit, SIGTERM, Ctrl+Z and fg): SIGINT,
// SIGTSTP and SIGCONT sent from outside, resizes to 40 x 10 and 1 x 1, TERM=dumb, no TERM. The
// terminal settings (stty -g of the pane's terminal) must be as before every time. And 1000
// Refresh presses in a row: no growth of memory or open descriptors.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/fault/fault_support.h"
#include "tests/support/tmux_session.h"

namespace {

using namespace volsum::testing;  // NOLINT: the fault suite uses most of its support

/// The demo in the pane of s, with these environment changes. Under the sanitizers: the
/// terminal library's own leaks are not ours, and freed memory is reused at once, so that the
/// resident size tells growth.
bool startDemo(TmuxSession& s, const std::vector<std::string>& env = {}) {
  std::vector<std::string> all = {"LSAN_OPTIONS=print_suppressions=0:suppressions=" +
                                      std::string(VOLSUM_SOURCE_DIR) + "/tests/fault/lsan.supp",
                                  "ASAN_OPTIONS=quarantine_size_mb=0"};
  all.insert(all.end(), env.begin(), env.end());
  return s.start({PMDEMO_PATH}, all);
}

/// Types a command line into the pane's shell that notes its settings in file, then runs then.
void noteSettings(TmuxSession& s, const std::string& file, const std::string& then) {
  s.typeLine("stty -g > " + shellQuoted(s.dir() + "/" + file) + "; " + then);
}

constexpr const char* kTitle = "PM stand-in demo";

/// The state of a process from /proc/PID/stat: 'T' stopped, 'S' sleeping, ...
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '?';
}

bool waitForState(pid_t pid, char state) {
  return TmuxSession::waitUntil([&] { return processState(pid) == state; });
}

TEST(PmTerminal, SigintEndsItAndGivesTheTerminalBack) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession pane({.cols = 100, .rows = 30});
  ASSERT_TRUE(startDemo(pane)) << pane.error();
  ASSERT_TRUE(pane.waitFor(kTitle)) << pane.capture();
  ASSERT_EQ(kill(pane.pid(), SIGINT), 0);
  EXPECT_EQ(pane.exitStatus(), 130);  // ended by the signal itself
  EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
  EXPECT_FALSE(pane.settingsBefore().empty());
  EXPECT_TRUE(pane.waitGone(kTitle)) << pane.capture();
}

// Stopped by a SIGTSTP from outside (not Ctrl+Z on its terminal), under a shell with job
// control; continued by the shell's fg (SIGCONT).
TEST(PmTerminal, StopSentFromOutsideThenContinue) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  TmuxSession pane({.cols = 100, .rows = 30});
  ASSERT_TRUE(pane.startShell({"/bin/bash", "--norc", "--noprofile", "-i"})) << pane.error();
  noteSettings(pane, "before",
               shellQuoted(PMDEMO_PATH) + " 2> " + shellQuoted(pane.dir() + "/err"));
  ASSERT_TRUE(pane.waitFor(kTitle)) << pane.capture();
  const pid_t pid = pane.shellChild();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(waitForState(pid, 'T')) << "not stopped: " << processState(pid);
  ASSERT_TRUE(pane.waitFor("Stopped")) << pane.capture();
  // The shell's own settings, noted by a command it runs, as before the demo started.
  noteSettings(pane, "stopped", "fg");
  EXPECT_TRUE(pane.waitFor("Refreshes: 1")) << pane.capture();
  pane.keys("Enter");  // it still takes keys
  EXPECT_TRUE(pane.waitFor("Refreshes: 2")) << pane.capture();
  pane.keys("M-q");
  EXPECT_TRUE(pane.waitGone(kTitle)) << pane.capture();
  noteSettings(pane, "after", "echo done > " + shellQuoted(pane.dir() + "/rc"));
  EXPECT_EQ(pane.waitForFile("rc"), "done\n");
  EXPECT_EQ(pane.file("stopped"), pane.settingsBefore());
  EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
  EXPECT_FALSE(pane.settingsBefore().empty());
}

TEST(PmTerminal, ResizesDownToOneCellAndBack) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession pane({.cols = 100, .rows = 30});
  ASSERT_TRUE(startDemo(pane)) << pane.error();
  ASSERT_TRUE(pane.waitFor(kTitle)) << pane.capture();
  const pid_t pid = pane.pid();
  pane.resize({.cols = 40, .rows = 10});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(processState(pid), '?') << "ended at 40 x 10";
  pane.resize({.cols = 1, .rows = 1});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(processState(pid), '?') << "ended at 1 x 1";
  pane.keys("Enter");  // a refresh drawn into one cell
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pane.resize({.cols = 100, .rows = 30});
  EXPECT_TRUE(pane.waitFor("Refreshes: 2")) << pane.capture();
  pane.keys("M-q");
  EXPECT_EQ(pane.exitStatus(), 0);
  EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
  EXPECT_EQ(terminalHazard(pane.errors()), "");
}

struct TermCase {
  const char* name;
  std::vector<std::string> env;
};

class PmTerminalKinds : public testing::TestWithParam<TermCase> {};

// A terminal the demo cannot use: it says why in one line and leaves the terminal as it was;
// one it can use: it runs as usual. Either way the settings come back unchanged.
TEST_P(PmTerminalKinds, RunsOrSaysWhyAndLeavesTheTerminalAlone) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession pane({.cols = 100, .rows = 30});
  ASSERT_TRUE(startDemo(pane, GetParam().env)) << pane.error();
  if (pane.waitFor(kTitle, std::chrono::seconds(2))) {
    pane.keys("M-q");
    EXPECT_EQ(pane.exitStatus(), 0);
  } else {
    EXPECT_EQ(pane.exitStatus(), 1) << pane.capture();
    const auto lines = linesOf(pane.errors());
    ASSERT_EQ(lines.size(), 1u) << pane.errors();
    EXPECT_EQ(lines[0].rfind("pmdemo: cannot show the dialog: ", 0), 0u) << pane.errors();
  }
  EXPECT_EQ(terminalHazard(pane.errors()), "") << visible(pane.errors());
  EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
  EXPECT_FALSE(pane.settingsBefore().empty());
}

void PrintTo(const TermCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Terms, PmTerminalKinds,
                         testing::Values(TermCase{"dumb", {"TERM=dumb"}},
                                         TermCase{"unset", {"TERM"}},
                                         TermCase{"unknown", {"TERM=volsum-no-such-terminal"}}),
                         [](const testing::TestParamInfo<TermCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(PmTerminal, AThousandRefreshesKeepMemoryAndDescriptors) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession pane({.cols = 100, .rows = 30});
  ASSERT_TRUE(startDemo(pane)) << pane.error();
  ASSERT_TRUE(pane.waitFor(kTitle)) << pane.capture();
  const pid_t pid = pane.pid();
  auto press = [&](int times) {
    for (int done = 0; done < times; done += 100) {
      std::vector<std::string> keys(static_cast<std::size_t>(std::min(100, times - done)), "Enter");
      pane.sendKeys(keys);
    }
  };
  press(50);  // warm up: every buffer at its working size
  ASSERT_TRUE(pane.waitFor("Refreshes: 51 ", std::chrono::seconds(20))) << pane.capture();
  const Footprint before = footprintOf(pid);
  press(1000);
  ASSERT_TRUE(pane.waitFor("Refreshes: 1051 ", std::chrono::seconds(60))) << pane.capture();
  const Footprint after = footprintOf(pid);
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_LE(after.rssKiB - before.rssKiB, 256) << "KiB grown over 1000 refreshes";
  pane.keys("M-q");
  EXPECT_EQ(pane.exitStatus(), 0);
}

}  // namespace
