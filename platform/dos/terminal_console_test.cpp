/*
 * Drives TerminalConsole on the slave side of a pseudo terminal and checks the escape sequences
 * that arrive at the master side. A reader thread collects those bytes under a mutex and answers
 * the cursor request, because open() blocks the test's own thread until the reply or the timeout.
 * These tests destroy the console before they read the output, so that the restoring bytes are in
 * it. The signal test uses a child process instead of the thread.
 */
#include "platform/dos/terminal_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

namespace volsum::dos {
namespace {

using std::chrono::milliseconds;

// A pseudo terminal whose far end is read by a thread; it answers the cursor report request
// with reply when reply is not empty.
class FakeTerminal {
 public:
  explicit FakeTerminal(std::string reply) : reply_(std::move(reply)) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    // open() prefers this window size to the one in terminfo, so the tests can count on 24 rows by
    // 80 columns.
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &size) == 0;
    if (ok_) reader_ = std::thread([this] { run(); });
  }
  ~FakeTerminal() {
    // The thread must end before master_ is closed, since it polls and reads that descriptor; its
    // 10 ms poll timeout lets it see stop_ soon even when nothing arrives.
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (ok_) {
      close(master_);
      close(slave_);
    }
  }
  bool ok() const { return ok_; }
  int slave() const { return slave_; }
  // Everything the console wrote so far (waits until the far end is quiet).
  std::string output() {
    std::this_thread::sleep_for(milliseconds(50));
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void run() {
    while (!stop_) {
      struct pollfd p {
        master_, POLLIN, 0
      };
      if (poll(&p, 1, 10) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.append(buffer, static_cast<std::size_t>(n));
      // The search covers all bytes so far, not just this read, because the request may come split
      // over two reads; answered_ keeps the reply to one.
      if (!answered_ && !reply_.empty() && seen_.find("\033[6n") != std::string::npos) {
        answered_ = true;
        (void)!write(master_, reply_.data(), reply_.size());
      }
    }
  }

  std::string reply_;
  int master_ = -1;
  int slave_ = -1;
  bool ok_ = false;
  bool answered_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string seen_;
  std::thread reader_;
};

TEST(TerminalConsole, StartsWhereTheCursorStandsAndDrawsInMappedColours) {
  FakeTerminal t("\033[5;1R");
  if (!t.ok()) GTEST_SKIP() << "no pseudo terminal";
  auto console = TerminalConsole::open(t.slave(), false, "xterm-256color", milliseconds(2000));
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->rows(), 24);
  EXPECT_EQ(console->columns(), 80);
  EXPECT_EQ(console->getTextPosition().row, 5);
  EXPECT_EQ(console->getTextColour(), 7);
  EXPECT_EQ(console->getBackColour(), 0);

  console->setTextPosition(6, 1);
  console->setTextColour(7);
  console->setBackColour(1);
  console->writeText("Lab\x1b]0;x\x07");
  // Y replaces the fourth cell of row 6 and leaves the cursor at column 5, which the last check
  // expects.
  console->setTextPosition(6, 4);
  console->setTextColour(14);
  console->writeText("Y");
  console.reset();
  const std::string out = t.output();
  EXPECT_NE(out.find("\033[?7l"), std::string::npos) << "line wrap off while drawing";
  EXPECT_NE(out.find("\033[6;1H"), std::string::npos);
  EXPECT_NE(out.find("\033[44m\033[37mLab?]0;x?"), std::string::npos) << "7 on 1: white on blue";
  // 14 is 6 with the bright bit: 6 maps to terminal colour 3, and with 16 or more colours 8 is
  // added, giving 11, which xterm-256color writes as 93.
  EXPECT_NE(out.find("\033[44m\033[93mY"), std::string::npos) << "14: bright yellow";
  EXPECT_EQ(out.find('\x07'), std::string::npos) << "no raw control byte from the text";
  EXPECT_EQ(out.find("\033]"), std::string::npos);
  // Given back: attributes reset, line wrap on, cursor at the console's position.
  const std::size_t end = out.rfind("\033[?7h");
  ASSERT_NE(end, std::string::npos);
  EXPECT_NE(out.find("\033[6;5H", end), std::string::npos);
}

TEST(TerminalConsole, EightColourTerminalUsesBoldForBrightColours) {
  FakeTerminal t("\033[1;1R");
  if (!t.ok()) GTEST_SKIP() << "no pseudo terminal";
  auto console = TerminalConsole::open(t.slave(), false, "xterm", milliseconds(2000));
  ASSERT_NE(console, nullptr);
  console->setTextColour(15);
  console->setBackColour(1);
  console->writeText("W");
  console.reset();
  // Background 1 maps to 4; 15 has low bits 7, and with eight colours its bright bit becomes bold,
  // sent between the two colour sequences.
  EXPECT_NE(t.output().find("\033[44m\033[1m\033[37mW"), std::string::npos);
}

TEST(TerminalConsole, NoAnswerStartsOnTheBottomRowAndScrollingUsesTheTerminal) {
  FakeTerminal t("");
  if (!t.ok()) GTEST_SKIP() << "no pseudo terminal";
  auto console = TerminalConsole::open(t.slave(), false, "xterm-256color", milliseconds(100));
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->getTextPosition().row, 24);
  console->scrollTextWindow(1);
  console.reset();
  const std::string out = t.output();  // the line discipline may add a carriage return
  EXPECT_TRUE(out.find("\033[24;1H\n") != std::string::npos ||
              out.find("\033[24;1H\r\n") != std::string::npos);
}

TEST(TerminalConsole, RefusesWhatIsNoUsableTerminal) {
  FakeTerminal t("");
  if (!t.ok()) GTEST_SKIP() << "no pseudo terminal";
  EXPECT_EQ(TerminalConsole::open(t.slave(), false, "dumb", milliseconds(10)), nullptr);
  EXPECT_EQ(TerminalConsole::open(t.slave(), false, "no-such-terminal", milliseconds(10)), nullptr);
  EXPECT_EQ(TerminalConsole::open(t.slave(), false, nullptr, milliseconds(10)), nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The type is valid here, but a pipe fails the isatty check first; with ownsFd false the
  // descriptor stays open for the test to close.
  EXPECT_EQ(TerminalConsole::open(fds[1], false, "xterm", milliseconds(10)), nullptr);
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalConsole, ASignalGivesTheTerminalBack) {
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 80;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) GTEST_SKIP() << "no pseudo terminal";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No answer to the cursor request: the console starts on the bottom row after 50 ms.
    auto console = TerminalConsole::open(slave, false, "xterm-256color", milliseconds(50));
    if (console == nullptr) _exit(3);
    console->setBackColour(1);
    console->writeText("half a listing");
    // The handler writes the restoring bytes, puts the previous action back and raises SIGTERM
    // again, so the child still dies of the signal.
    raise(SIGTERM);
    _exit(4);  // not reached: the signal ends the process once the terminal is restored
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  std::string out;
  char buffer[4096];
  struct pollfd p {
    master, POLLIN, 0
  };
  // The parent still holds the slave open, so the end of the output shows as 100 ms of silence
  // rather than a hangup.
  while (poll(&p, 1, 100) > 0) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  close(slave);
  const std::size_t text = out.find("half a listing");
  ASSERT_NE(text, std::string::npos) << out;
  // Drawing also ends with an attribute reset, but only the handler follows it with line wrap on,
  // as the child's destructor does not run.
  EXPECT_NE(out.find("\033(B\033[m\033[?7h", text), std::string::npos)
      << "attributes reset and line wrap back on";
}

}  // namespace
}  // namespace volsum::dos
