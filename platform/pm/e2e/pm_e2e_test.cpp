// End to end: the demo dialog in a real terminal (tmux), driven by keys, read back from the
// screen, and the terminal settings compared before and after the program (normal exit and
// SIGTERM).

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/tmux_session.h"

namespace {

using volsum::testing::shellQuoted;
using volsum::testing::TmuxSession;

constexpr volsum::testing::TmuxSize kFull{.cols = 100, .rows = 30};

TEST(PmEndToEnd, DemoRunsByKeysAndGivesTheTerminalBack) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession demo(kFull);
  ASSERT_TRUE(demo.start({PMDEMO_PATH})) << demo.error();
  ASSERT_TRUE(demo.waitFor("PM stand-in demo")) << demo.capture();
  std::string first = demo.capture();
  EXPECT_NE(first.find("refresh 1, line 1 of 40"), std::string::npos) << first;
  EXPECT_NE(first.find("Refresh"), std::string::npos);
  EXPECT_NE(first.find("100"), std::string::npos);  // the gauge's last scale text
  EXPECT_NE(first.find("Ctrl+W Window List"), std::string::npos);

  demo.keys("Enter");  // the default button: Refresh
  EXPECT_TRUE(demo.waitFor("refresh 2, line 1 of 40")) << demo.capture();

  // A smaller terminal: the dialog is laid out again, narrower, its title bar on the top row
  // and its bottom cut off, and the desktop line moves to the new last row; back to the full
  // size afterwards.
  demo.resize({.cols = 60, .rows = 12});
  const bool resized = TmuxSession::waitUntil([&] {
    const std::string shown = demo.capture();
    return shown.rfind("\n F1 Help") != std::string::npos &&
           std::count(shown.begin(), shown.end(), '\n') == 12 &&
           shown.substr(0, shown.find('\n')).find("PM stand-in demo") != std::string::npos &&
           shown.find("refresh 2, line 1 of 40") != std::string::npos;
  });
  EXPECT_TRUE(resized) << demo.capture();
  demo.resize(kFull);
  EXPECT_TRUE(demo.waitFor("PM stand-in demo")) << demo.capture();

  demo.keys("F1");  // help, nested and modal
  EXPECT_TRUE(demo.waitFor("this line was set at run time")) << demo.capture();
  demo.keys("Escape");
  EXPECT_TRUE(demo.waitGone("this line was set at run time")) << demo.capture();

  // Alt+L: the label gives the focus to the list box; the first Down selects line 1, nine
  // more bring line 10 into view.
  EXPECT_EQ(demo.capture().find("line 10 of 40"), std::string::npos);
  demo.keys("M-l", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down");
  EXPECT_TRUE(demo.waitFor("refresh 2, line 10 of 40")) << demo.capture();

  demo.keys("C-w");  // the Window List
  EXPECT_TRUE(demo.waitFor("Window List:")) << demo.capture();
  demo.keys("Escape");
  EXPECT_TRUE(demo.waitGone("Window List:")) << demo.capture();

  demo.keys("Escape");  // refused with a beep: the window stays
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(demo.capture().find("PM stand-in demo"), std::string::npos);

  demo.keys("M-q");  // Alt+Q: Quit
  EXPECT_EQ(demo.exitStatus(), 0);
  EXPECT_EQ(demo.settingsBefore(), demo.settingsAfter());
  EXPECT_FALSE(demo.settingsBefore().empty());
  EXPECT_EQ(demo.capture().find("PM stand-in demo"), std::string::npos) << demo.capture();
}

TEST(PmEndToEnd, SigtermGivesTheTerminalBack) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession demo(kFull);
  ASSERT_TRUE(demo.start({PMDEMO_PATH})) << demo.error();
  ASSERT_TRUE(demo.waitFor("PM stand-in demo")) << demo.capture();
  const pid_t pid = demo.pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(demo.exitStatus(), 128 + SIGTERM);  // ended by the signal itself
  EXPECT_EQ(demo.settingsBefore(), demo.settingsAfter());
  EXPECT_EQ(demo.capture().find("PM stand-in demo"), std::string::npos) << demo.capture();
}

TEST(PmEndToEnd, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession demo(kFull);
  if (!demo.startShell()) GTEST_SKIP() << "no interactive bash: " << demo.error();
  const std::string d = demo.dir();
  demo.typeLine("stty -g > " + shellQuoted(d + "/before") + "; " + shellQuoted(PMDEMO_PATH));
  ASSERT_TRUE(demo.waitFor("PM stand-in demo")) << demo.capture();
  demo.keys("C-z");  // SIGTSTP: the shell's screen and settings come back
  ASSERT_TRUE(demo.waitFor("Stopped")) << demo.capture();
  demo.typeLine("stty -g > " + shellQuoted(d + "/stopped") + "; fg");  // SIGCONT: drawn again
  EXPECT_TRUE(demo.waitFor("Refreshes: 1")) << demo.capture();
  demo.keys("Enter");  // and still takes keys
  EXPECT_TRUE(demo.waitFor("Refreshes: 2")) << demo.capture();
  demo.keys("M-q");
  EXPECT_TRUE(demo.waitGone("Refreshes: 2")) << demo.capture();
  demo.typeLine("stty -g > " + shellQuoted(d + "/after") + "; echo done > " +
                shellQuoted(d + "/rc"));
  EXPECT_EQ(demo.waitForFile("rc"), "done\n");
  EXPECT_EQ(demo.file("stopped"), demo.settingsBefore());
  EXPECT_EQ(demo.settingsAfter(), demo.settingsBefore());
}

}  // namespace
