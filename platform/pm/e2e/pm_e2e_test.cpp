// End to end: the demo dialog in a real terminal (tmux), driven by keys, read back from the
// screen, and the terminal settings compared before and after the program (normal exit and
// SIGTERM).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// One tmux server of our own (its own socket), with the demo in a 100 x 30 pane.
class DemoInTmux {
 public:
  /// The demo in the pane (background: started with & so that its PID is known).
  explicit DemoInTmux(bool background) : DemoInTmux() {
    std::ofstream script(dir_ / "run.sh");
    std::string d = dir_.string();
    script << "stty -g > " << d << "/before\n";
    if (background) {
      // No job control here: the demo stays in the pane's foreground process group.
      script << "'" << PMDEMO_PATH << "' < /dev/tty & echo $! > " << d << "/pid; wait $!\n";
    } else {
      script << "'" << PMDEMO_PATH << "'\n";
    }
    script << "echo $? > " << d << "/rc.tmp; stty -g > " << d << "/after; mv " << d << "/rc.tmp "
           << d << "/rc\nexec sleep 60\n";
    script.close();
    tmux("new-session -d -x 100 -y 30 \"sh " + d + "/run.sh\"");
  }
  /// An interactive shell with job control in the pane, for the demo to be started by hand.
  explicit DemoInTmux(const std::string& shell) : DemoInTmux() {
    tmux("new-session -d -x 100 -y 30 \"" + shell + " --norc --noprofile -i\"");
  }
  ~DemoInTmux() {
    tmux("kill-server");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  const fs::path& dir() const { return dir_; }

  std::string tmux(const std::string& args) {
    return run("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
  }
  std::string screen() { return tmux("capture-pane -p"); }
  void keys(const std::string& keys) { tmux("send-keys " + keys); }

  /// Waits (at most 5 s) until the screen shows `text`, or no longer shows it.
  bool waitFor(const std::string& text, bool present = true) {
    for (int i = 0; i < 100; ++i) {
      if ((screen().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  /// Waits (at most 5 s) for the exit code of the demo.
  std::string exitCode() {
    for (int i = 0; i < 100; ++i) {
      if (fs::exists(dir_ / "rc")) return readFile(dir_ / "rc");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "timeout";
  }
  std::string before() { return readFile(dir_ / "before"); }
  std::string after() { return readFile(dir_ / "after"); }
  pid_t pid() { return static_cast<pid_t>(std::atol(readFile(dir_ / "pid").c_str())); }

 private:
  DemoInTmux() {
    char pattern[] = "/tmp/pm_e2e_XXXXXX";
    dir_ = mkdtemp(pattern);
    socket_ = "pm_e2e_" + std::to_string(getpid());
  }

  fs::path dir_;
  std::string socket_;
};

TEST(PmEndToEnd, DemoRunsByKeysAndGivesTheTerminalBack) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  DemoInTmux demo(false);
  ASSERT_TRUE(demo.waitFor("PM stand-in demo")) << demo.screen();
  std::string first = demo.screen();
  EXPECT_NE(first.find("refresh 1, line 1 of 40"), std::string::npos) << first;
  EXPECT_NE(first.find("Refresh"), std::string::npos);
  EXPECT_NE(first.find("100"), std::string::npos);  // the gauge's last scale text
  EXPECT_NE(first.find("Ctrl+W Window List"), std::string::npos);

  demo.keys("Enter");  // the default button: Refresh
  EXPECT_TRUE(demo.waitFor("refresh 2, line 1 of 40")) << demo.screen();

  // A smaller terminal: the dialog is laid out again, narrower, its title bar on the top row
  // and its bottom cut off, and the desktop line moves to the new last row; back to the full
  // size afterwards.
  demo.tmux("resize-window -x 60 -y 12");
  bool resized = false;
  for (int i = 0; i < 100 && !resized; ++i) {
    std::string shown = demo.screen();
    resized = shown.rfind("\n F1 Help") != std::string::npos &&
              std::count(shown.begin(), shown.end(), '\n') == 12 &&
              shown.substr(0, shown.find('\n')).find("PM stand-in demo") != std::string::npos &&
              shown.find("refresh 2, line 1 of 40") != std::string::npos;
    if (!resized) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(resized) << demo.screen();
  demo.tmux("resize-window -x 100 -y 30");
  EXPECT_TRUE(demo.waitFor("PM stand-in demo")) << demo.screen();

  demo.keys("F1");  // help, nested and modal
  EXPECT_TRUE(demo.waitFor("this line was set at run time")) << demo.screen();
  demo.keys("Escape");
  EXPECT_TRUE(demo.waitFor("this line was set at run time", false)) << demo.screen();

  // Alt+L: the label gives the focus to the list box; the first Down selects line 1, nine
  // more bring line 10 into view.
  EXPECT_EQ(demo.screen().find("line 10 of 40"), std::string::npos);
  demo.keys("M-l Down Down Down Down Down Down Down Down Down Down");
  EXPECT_TRUE(demo.waitFor("refresh 2, line 10 of 40")) << demo.screen();

  demo.keys("C-w");  // the Window List
  EXPECT_TRUE(demo.waitFor("Window List:")) << demo.screen();
  demo.keys("Escape");
  EXPECT_TRUE(demo.waitFor("Window List:", false)) << demo.screen();

  demo.keys("Escape");  // refused with a beep: the window stays
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(demo.screen().find("PM stand-in demo"), std::string::npos);

  demo.keys("M-q");  // Alt+Q: Quit
  EXPECT_EQ(demo.exitCode(), "0\n");
  EXPECT_EQ(demo.before(), demo.after());
  EXPECT_FALSE(demo.before().empty());
  EXPECT_EQ(demo.screen().find("PM stand-in demo"), std::string::npos) << demo.screen();
}

TEST(PmEndToEnd, SigtermGivesTheTerminalBack) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  DemoInTmux demo(true);
  ASSERT_TRUE(demo.waitFor("PM stand-in demo")) << demo.screen();
  pid_t pid = demo.pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(demo.exitCode(), "143\n");  // ended by the signal itself
  EXPECT_EQ(demo.before(), demo.after());
  EXPECT_EQ(demo.screen().find("PM stand-in demo"), std::string::npos) << demo.screen();
}

TEST(PmEndToEnd, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
  DemoInTmux demo(std::string("bash"));
  std::string d = demo.dir().string();
  demo.keys("'stty -g > " + d + "/before; " + PMDEMO_PATH + "' Enter");
  ASSERT_TRUE(demo.waitFor("PM stand-in demo")) << demo.screen();
  demo.keys("C-z");  // SIGTSTP: the shell's screen and settings come back
  ASSERT_TRUE(demo.waitFor("Stopped")) << demo.screen();
  demo.keys("'stty -g > " + d + "/stopped; fg' Enter");  // SIGCONT: the demo draws again
  EXPECT_TRUE(demo.waitFor("Refreshes: 1")) << demo.screen();
  demo.keys("Enter");  // and still takes keys
  EXPECT_TRUE(demo.waitFor("Refreshes: 2")) << demo.screen();
  demo.keys("M-q");
  EXPECT_TRUE(demo.waitFor("Refreshes: 2", false)) << demo.screen();
  demo.keys("'stty -g > " + d + "/after; echo done > " + d + "/rc' Enter");
  EXPECT_EQ(demo.exitCode(), "done\n");
  EXPECT_EQ(readFile(demo.dir() / "stopped"), demo.before());
  EXPECT_EQ(demo.after(), demo.before());
}

}  // namespace
