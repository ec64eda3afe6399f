// The tmux session against small sh programs: what they draw, what they are typed, how they
// end, and the terminal settings they leave behind.

#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>

namespace volsum::testing {
namespace {

TEST(TmuxSession, RunsAProgramThatTakesKeysAndNotesHowItEnded) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession s({.cols = 60, .rows = 10});
  // The two environment entries cover both forms: "NAME=value" sets a variable, here with a quote
  // that must survive the sh script around the program, and a bare "HOME" removes it, so
  // ${HOME-gone} expands to "gone".
  ASSERT_TRUE(s.start({"sh", "-c",
                       "echo \"ready $VOLSUM_T_WORD ${HOME-gone}\"; read line; echo \"got $line\"; "
                       "echo oops >&2; exit 3"},
                      {"VOLSUM_T_WORD=it's", "HOME"}))
      << s.error();
  ASSERT_TRUE(s.waitFor("ready it's gone")) << s.capture();
  s.typeLine("a b");
  EXPECT_TRUE(s.waitFor("got a b")) << s.capture();
  // exitStatus() waits for the program to end; errors() and settingsAfter() read their files at
  // once, so they come after it.
  EXPECT_EQ(s.exitStatus(), 3);
  EXPECT_EQ(s.errors(), "oops\n");
  EXPECT_FALSE(s.settingsBefore().empty());
  EXPECT_EQ(s.settingsAfter(), s.settingsBefore());
  EXPECT_EQ(s.ttySettings(), s.settingsBefore());
  const std::string screen = s.capture();
  // Blank rows count too: a pane of 10 rows gives 10 line feeds, however little was drawn.
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 10) << screen;
}

TEST(TmuxSession, ATerminalLeftChangedShowsInTheSettings) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession s;
  // The program switches echo and line mode off and ends without restoring them, so the later
  // settings must differ from the earlier ones.
  ASSERT_TRUE(s.start({"sh", "-c", "stty -echo -icanon"})) << s.error();
  EXPECT_EQ(s.exitStatus(), 0);
  EXPECT_NE(s.settingsAfter(), s.settingsBefore());
  EXPECT_EQ(s.ttySettings(), s.settingsAfter());
}

TEST(TmuxSession, TheProgramsPidTakesASignal) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession s;
  // exec puts sleep in the place of sh under the same PID, so the signal reaches sleep itself.
  ASSERT_TRUE(s.start({"sh", "-c", "echo waiting; exec sleep 30"})) << s.error();
  ASSERT_TRUE(s.waitFor("waiting"));
  const pid_t pid = s.pid();
  ASSERT_GT(pid, 0);
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  comm >> name;
  EXPECT_EQ(name, "sleep");
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // SIGTERM is 15, so the shell reports 143.
  EXPECT_EQ(s.exitStatus(), 128 + SIGTERM);
}

TEST(TmuxSession, CapturesColoursOnlyWhenAskedAndResizes) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession s({.cols = 100, .rows = 30});
  // sh runs a trap only once its foreground command has ended; the short sleeps let the WINCH trap
  // answer within about 50 ms.
  ASSERT_TRUE(s.start({"sh", "-c",
                       "printf 'plain \\033[31mred\\033[0m\\n'; trap 'stty size' WINCH; "
                       "while :; do sleep 0.05; done"}))
      << s.error();
  ASSERT_TRUE(s.waitFor("plain red")) << s.capture();
  EXPECT_EQ(s.capture().find('\033'), std::string::npos);
  EXPECT_NE(s.captureWithEscapes().find("\033[31mred"), std::string::npos)
      << s.captureWithEscapes();
  s.resize({.cols = 40, .rows = 10});
  // stty size prints rows before columns, so 40 columns by 10 rows reads "10 40".
  EXPECT_TRUE(s.waitFor("10 40")) << s.capture();
  EXPECT_EQ(s.display("#{window_width}x#{window_height}"), "40x10");
}

TEST(TmuxSession, AShellWithJobControlRunsWhatIsTyped) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession s;
  ASSERT_TRUE(s.startShell()) << s.error();
  s.typeLine("seq 1 100; sleep 30");
  const pid_t child = s.shellChild();
  ASSERT_GT(child, 0);
  EXPECT_TRUE(s.waitFor("100")) << s.capture();
  // The leading line feed ties the match to the start of the sequence, which 24 rows cannot hold
  // together with its end.
  EXPECT_NE(s.captureHistory(200).find("\n1\n2\n3\n"), std::string::npos);
  EXPECT_EQ(s.capture().find("\n1\n2\n3\n"), std::string::npos) << "scrolled out of view";
  s.keys("C-z");
  EXPECT_TRUE(s.waitFor("Stopped")) << s.capture();
  // %1 is the job that Ctrl+Z stopped; the file shows that bash took the line.
  s.typeLine("kill %1; echo done > " + shellQuoted(s.dir() + "/rc"));
  EXPECT_EQ(s.waitForFile("rc"), "done\n");
}

}  // namespace
}  // namespace volsum::testing
