// The PM stand-in's demo program in a real terminal (tmux) under what a terminal does to its
// programs, beyond what platform/pm/e2e covers (normal exit, SIGTERM, Ctrl+Z and fg): SIGINT,
// SIGTSTP and SIGCONT sent from outside, resizes to 40 x 10 and 1 x 1, TERM=dumb, no TERM. The
// terminal settings (stty -g of the pane's terminal) must be as before every time. And 1000
// Refresh presses in a row: no growth of memory or open descriptors.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/fault/fault_support.h"

namespace volsum::fault {
namespace {

namespace fs = std::filesystem;

bool haveTmux() { return access("/usr/bin/tmux", X_OK) == 0; }

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// One tmux server of our own with the demo in a 100 x 30 pane, started by a small script
/// that records its exit status; environment entries "NAME=value" set, "NAME" removed.
class DemoPane {
 public:
  explicit DemoPane(const std::vector<std::string>& env) {
    char pattern[] = "/tmp/volsum-fault-pm-XXXXXX";
    dir_ = mkdtemp(pattern);
    socket_ = "volsum-fault-" + std::to_string(getpid());
    // Under the sanitizers: the terminal library's own leaks are not ours, and freed memory
    // is reused at once, so that the resident size tells growth.
    std::string prefix = "env";
    for (const std::string& e : env) {
      if (e.find('=') == std::string::npos) prefix += " -u " + e;
    }
    prefix += " 'LSAN_OPTIONS=print_suppressions=0:suppressions=" + std::string(VOLSUM_SOURCE_DIR) +
              "/tests/fault/lsan.supp'";
    prefix += " ASAN_OPTIONS=quarantine_size_mb=0";
    for (const std::string& e : env) {
      if (e.find('=') != std::string::npos) prefix += " '" + e + "'";
    }
    const std::string d = dir_.string();
    std::ofstream script(dir_ / "run.sh");
    script << "stty -g > " << d << "/before\n"
           << prefix << " '" << PMDEMO_PATH << "' < /dev/tty 2> " << d << "/err & echo $! > " << d
           << "/pid.tmp; mv " << d << "/pid.tmp " << d << "/pid; wait $!\n"
           << "echo $? > " << d << "/rc.tmp; stty -g > " << d << "/after; mv " << d << "/rc.tmp "
           << d << "/rc\nexec sleep 120\n";
    script.close();
    tmux({"new-session", "-d", "-x", "100", "-y", "30", "sh " + d + "/run.sh"});
  }
  /// An interactive shell with job control in the pane; the demo is started in its foreground
  /// by start().
  struct WithJobControl {};
  explicit DemoPane(WithJobControl) {
    char pattern[] = "/tmp/volsum-fault-pm-XXXXXX";
    dir_ = mkdtemp(pattern);
    socket_ = "volsum-fault-" + std::to_string(getpid());
    tmux({"new-session", "-d", "-x", "100", "-y", "30", "/bin/bash --norc --noprofile -i"});
  }
  /// Types the demo's command line into the shell, after noting the settings in "before".
  void start() {
    const std::string d = dir_.string();
    keys({"stty -g > " + d + "/before; '" + std::string(PMDEMO_PATH) + "' 2> " + d + "/err",
          "Enter"});
  }
  /// Types a command that notes the shell's settings in file.
  void noteSettings(const std::string& file, const std::string& then) {
    keys({"stty -g > " + (dir_ / file).string() + "; " + then, "Enter"});
  }
  std::string file(const std::string& name) { return readFile(dir_ / name); }
  /// The demo's PID when it runs as the shell's child.
  pid_t childOfShell() {
    const std::string shell = tmux({"display-message", "-p", "#{pane_pid}"}).out;
    const std::string pid = shell.substr(0, shell.find('\n'));
    for (int i = 0; i < 100; ++i) {
      std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
      long child = 0;
      if (children >> child && child > 0) return static_cast<pid_t>(child);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  ~DemoPane() {
    const pid_t demo = fs::exists(dir_ / "pid") ? pid() : -1;
    tmux({"kill-server"});
    if (demo > 0) kill(demo, SIGKILL);  // ours, if it outlived its terminal
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  Outcome tmux(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/tmux", "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runArgv(argv, {}, Output::Pipe, std::chrono::milliseconds(10000));
  }
  std::string screen() { return tmux({"capture-pane", "-p"}).out; }
  void keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
  }
  void resize(int width, int height) {
    tmux({"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)});
  }
  /// The settings of the pane's terminal now (stty -g).
  std::string settings() {
    const std::string tty = tmux({"display-message", "-p", "#{pane_tty}"}).out;
    return runArgv({"/bin/stty", "-g", "-F", tty.substr(0, tty.find('\n'))}).out;
  }
  bool waitFor(const std::string& text, bool present = true, int tenths = 50) {
    for (int i = 0; i < tenths * 2; ++i) {
      if ((screen().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  /// The demo's exit status as the shell saw it, "timeout" when it did not end in 5 s.
  std::string exitCode() {
    for (int i = 0; i < 100; ++i) {
      if (fs::exists(dir_ / "rc")) return readFile(dir_ / "rc");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "timeout";
  }
  pid_t pid() {
    for (int i = 0; i < 100 && !fs::exists(dir_ / "pid"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return static_cast<pid_t>(std::atol(readFile(dir_ / "pid").c_str()));
  }
  const fs::path& dir() const { return dir_; }
  std::string before() { return readFile(dir_ / "before"); }
  std::string after() { return readFile(dir_ / "after"); }
  std::string errors() { return readFile(dir_ / "err"); }

 private:
  fs::path dir_;
  std::string socket_;
};

constexpr const char* kTitle = "PM stand-in demo";

/// The state of a process from /proc/PID/stat: 'T' stopped, 'S' sleeping, ...
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '?';
}

bool waitForState(pid_t pid, char state) {
  for (int i = 0; i < 100; ++i) {
    if (processState(pid) == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(PmTerminal, SigintEndsItAndGivesTheTerminalBack) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  DemoPane pane(std::vector<std::string>{});
  ASSERT_TRUE(pane.waitFor(kTitle)) << pane.screen();
  ASSERT_EQ(kill(pane.pid(), SIGINT), 0);
  EXPECT_EQ(pane.exitCode(), "130\n");  // ended by the signal itself
  EXPECT_EQ(pane.after(), pane.before());
  EXPECT_FALSE(pane.before().empty());
  EXPECT_TRUE(pane.waitFor(kTitle, false)) << pane.screen();
}

// Stopped by a SIGTSTP from outside (not Ctrl+Z on its terminal), under a shell with job
// control; continued by the shell's fg (SIGCONT).
TEST(PmTerminal, StopSentFromOutsideThenContinue) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  DemoPane pane(DemoPane::WithJobControl{});
  pane.start();
  ASSERT_TRUE(pane.waitFor(kTitle)) << pane.screen();
  const pid_t pid = pane.childOfShell();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(waitForState(pid, 'T')) << "not stopped: " << processState(pid);
  ASSERT_TRUE(pane.waitFor("Stopped")) << pane.screen();
  // The shell's own settings, noted by a command it runs, as before the demo started.
  pane.noteSettings("stopped", "fg");
  EXPECT_TRUE(pane.waitFor("Refreshes: 1")) << pane.screen();
  pane.keys({"Enter"});  // it still takes keys
  EXPECT_TRUE(pane.waitFor("Refreshes: 2")) << pane.screen();
  pane.keys({"M-q"});
  EXPECT_TRUE(pane.waitFor(kTitle, false)) << pane.screen();
  pane.noteSettings("after", "echo done > " + pane.dir().string() + "/rc");
  EXPECT_EQ(pane.exitCode(), "done\n");
  EXPECT_EQ(pane.file("stopped"), pane.before());
  EXPECT_EQ(pane.after(), pane.before());
  EXPECT_FALSE(pane.before().empty());
}

TEST(PmTerminal, ResizesDownToOneCellAndBack) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  DemoPane pane(std::vector<std::string>{});
  ASSERT_TRUE(pane.waitFor(kTitle)) << pane.screen();
  const pid_t pid = pane.pid();
  pane.resize(40, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(processState(pid), '?') << "ended at 40 x 10";
  pane.resize(1, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(processState(pid), '?') << "ended at 1 x 1";
  pane.keys({"Enter"});  // a refresh drawn into one cell
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pane.resize(100, 30);
  EXPECT_TRUE(pane.waitFor("Refreshes: 2")) << pane.screen();
  pane.keys({"M-q"});
  EXPECT_EQ(pane.exitCode(), "0\n");
  EXPECT_EQ(pane.after(), pane.before());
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
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  DemoPane pane(GetParam().env);
  std::string code;
  if (pane.waitFor(kTitle, true, 20)) {
    pane.keys({"M-q"});
    code = pane.exitCode();
    EXPECT_EQ(code, "0\n");
  } else {
    code = pane.exitCode();
    EXPECT_EQ(code, "1\n") << pane.screen();
    const auto lines = linesOf(pane.errors());
    ASSERT_EQ(lines.size(), 1u) << pane.errors();
    EXPECT_EQ(lines[0].rfind("pmdemo: cannot show the dialog: ", 0), 0u) << pane.errors();
  }
  EXPECT_EQ(terminalHazard(pane.errors()), "") << visible(pane.errors());
  EXPECT_EQ(pane.after(), pane.before());
  EXPECT_FALSE(pane.before().empty());
}

void PrintTo(const TermCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Terms, PmTerminalKinds,
                         testing::Values(TermCase{"dumb", {"TERM=dumb"}},
                                         TermCase{"unset", {"TERM"}},
                                         TermCase{"unknown", {"TERM=volsum-no-such-terminal"}}),
                         [](const testing::TestParamInfo<TermCase>& param) {
                           return std::string(param.param.name);
                         });

/// VmRSS in KiB and the number of open descriptors of a process.
std::pair<long, long> footprint(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream status(proc + "/status");
  long rss = -1;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
  }
  long fds = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(proc + "/fd", error)) {
    (void)entry;
    ++fds;
  }
  return {rss, fds};
}

TEST(PmTerminal, AThousandRefreshesKeepMemoryAndDescriptors) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  DemoPane pane(std::vector<std::string>{});
  ASSERT_TRUE(pane.waitFor(kTitle)) << pane.screen();
  const pid_t pid = pane.pid();
  auto press = [&](int times) {
    for (int done = 0; done < times; done += 100) {
      std::vector<std::string> keys(static_cast<std::size_t>(std::min(100, times - done)), "Enter");
      pane.keys(keys);
    }
  };
  press(50);  // warm up: every buffer at its working size
  ASSERT_TRUE(pane.waitFor("Refreshes: 51 ", true, 200)) << pane.screen();
  const auto [rssBefore, fdsBefore] = footprint(pid);
  press(1000);
  ASSERT_TRUE(pane.waitFor("Refreshes: 1051 ", true, 600)) << pane.screen();
  const auto [rssAfter, fdsAfter] = footprint(pid);
  EXPECT_EQ(fdsAfter, fdsBefore);
  EXPECT_LE(rssAfter - rssBefore, 256) << "KiB grown over 1000 refreshes";
  pane.keys({"M-q"});
  EXPECT_EQ(pane.exitCode(), "0\n");
}

}  // namespace
}  // namespace volsum::fault
