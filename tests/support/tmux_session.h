#pragma once
// A real terminal for a test: one tmux server of its own (a private socket) with one pane. The
// pane runs a program under a small script that notes the terminal settings (`stty -g`) before
// and after it, its PID and its exit status, or an interactive shell that the test types into.
// Everything is ended in the destructor.
//
//   TmuxSession s({.cols = 80, .rows = 24});
//   ASSERT_TRUE(s.start({PROGRAM}, {"TERM=xterm"})) << s.error();
//   ASSERT_TRUE(s.waitFor("Refresh")) << s.capture();
//   s.keys("Enter");
//   EXPECT_EQ(s.exitStatus(), 0);
//   EXPECT_EQ(s.settingsAfter(), s.settingsBefore());

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace volsum::testing {

/// The pane's size in cells.
struct TmuxSize {
  int cols = 80;
  int rows = 24;
};

class TmuxSession {
 public:
  using Timeout = std::chrono::milliseconds;
  static constexpr Timeout kWait{5000};

  /// Why tmux cannot be used here ("" when it can); a test skips with this.
  static std::string unavailable();

  /// A session not yet started; nothing runs until start() or startShell().
  explicit TmuxSession(TmuxSize size = {});
  /// Kills the program if it outlived its terminal, the server and the scratch directory.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// Runs argv in the pane with these environment changes ("NAME=value" sets, "NAME" removes)
  /// in the pane's foreground; its standard error goes to errors(). False (see error()) when
  /// the pane could not be made. The pane stays open after the program ends.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  /// Runs argv (by default an interactive bash with job control) directly in the pane, for
  /// the test to type into. False (see error()) when the pane could not be made.
  bool startShell(const std::vector<std::string>& argv = {"bash", "--norc", "--noprofile", "-i"},
                  const std::vector<std::string>& env = {});
  /// What went wrong in the last start.
  const std::string& error() const { return error_; }

  /// Sends tmux key names ("Enter", "C-z", "M-q", "F1", "Down"), one argument each.
  template <class... Names>
  void keys(const Names&... names) {
    sendKeys({std::string(names)...});
  }
  /// Sends these tmux key names in one send-keys.
  void sendKeys(const std::vector<std::string>& names);
  /// Types text as it stands (no key names).
  void type(const std::string& text);
  /// Types text, then Enter.
  void typeLine(const std::string& text);

  /// The visible screen, plain text, one line each.
  std::string capture() const;
  /// The visible screen with the escape sequences of colours and attributes.
  std::string captureWithEscapes() const;
  /// The screen with up to `lines` lines of history above it (escapes when asked).
  std::string captureHistory(int lines, bool escapes = false) const;

  /// Waits until the screen shows text; false at the timeout.
  bool waitFor(const std::string& text, Timeout timeout = kWait) const;
  /// Waits until the screen no longer shows text; false at the timeout.
  bool waitGone(const std::string& text, Timeout timeout = kWait) const;
  /// Waits until condition() holds, asking again every 50 ms; false at the timeout.
  static bool waitUntil(const std::function<bool()>& condition, Timeout timeout = kWait);

  /// Resizes the window (and its pane) to this size.
  void resize(TmuxSize size);
  /// A tmux format of the pane, e.g. "#{wrap_flag}", without the line break.
  std::string display(const std::string& format) const;
  /// Any tmux command on this session's server.
  CommandResult tmux(const std::vector<std::string>& args) const;

  /// The PID of the program of start(), -1 when it was not noted in time.
  pid_t pid(Timeout timeout = kWait) const;
  /// The PID of the process in the pane (the script or the shell).
  pid_t panePid() const;
  /// The first child of the pane's process (the shell's foreground program), -1 if none came.
  pid_t shellChild(Timeout timeout = kWait) const;
  /// The program's exit status as its shell saw it (128 + n for signal n); none at the timeout.
  std::optional<int> exitStatus(Timeout timeout = kWait) const;

  /// `stty -g` of the pane's terminal before the program of start() ran.
  std::string settingsBefore() const { return file("before"); }
  /// `stty -g` of the pane's terminal after it ended ("" until then).
  std::string settingsAfter() const { return file("after"); }
  /// `stty -g` of the pane's terminal now, read from outside.
  std::string ttySettings() const;
  /// What the program of start() wrote to standard error.
  std::string errors() const { return file("err"); }

  /// A scratch directory of this session (removed at the end), for files the test types.
  const std::string& dir() const { return dir_; }
  /// The contents of dir()/name, "" when it does not exist.
  std::string file(const std::string& name) const;
  /// Waits until dir()/name holds whole lines (it ends in a line feed) and returns its contents;
  /// "" at the timeout.
  std::string waitForFile(const std::string& name, Timeout timeout = kWait) const;

 private:
  /// Makes the session with one pane running command (a sh command line).
  bool newSession(const std::string& command);

  TmuxSize size_;
  std::string socket_;
  std::string dir_;
  std::string error_;
  bool started_ = false;
};

/// Skips the calling test, with the reason, where tmux cannot be used.
#define VOLSUM_SKIP_WITHOUT_TMUX()                                                     \
  if (const std::string volsumTmuxWhy = ::volsum::testing::TmuxSession::unavailable(); \
      !volsumTmuxWhy.empty())                                                          \
  GTEST_SKIP() << volsumTmuxWhy

/// A word quoted for sh: in single quotes, each ' written as '\''.
std::string shellQuoted(const std::string& word);

}  // namespace volsum::testing
