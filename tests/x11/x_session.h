#pragma once
// A private X server (Xvfb) for the window tests, a program started on it, and what a test
// does there: find the program's window, take its picture, count the bells, type and click
// with xdotool, close the window as a window manager does.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/x11/rgb_image.h"

struct _XDisplay;

namespace volsum::x11test {

/// Whether Xvfb and xdotool are installed (the tests skip otherwise).
bool haveXTools(std::string* missing);

/// How an XServer behaves when its last client leaves.
enum class LastClient {
  KeepGoing,  // -noreset: the server stays as it is
  Reset,      // as a session's server does: it resets, and refuses connections meanwhile
};

/// An Xvfb of our own on a display number it finds free, ended by its PID.
class XServer {
 public:
  explicit XServer(LastClient lastClient = LastClient::KeepGoing);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  /// False when no server could be started (the reason in error()).
  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  /// ":N".
  const std::string& name() const { return name_; }
  /// What the server wrote to standard error, and whether it still runs.
  std::string log() const;
  /// Ends the server now (its clients see their connections break).
  void end();
  /// How many connections process `pid` has made to the server so far (from the server's
  /// audit lines).
  int connectionsFrom(pid_t pid) const;

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string error_;
  std::string log_;
};

/// A program started with this display, its standard input /dev/null and its output in files.
class Program {
 public:
  /// Starts `path` with the environment less DISPLAY and every VOLSUM_ setting, plus `env`
  /// ("NAME=value").
  Program(const std::string& path, const std::vector<std::string>& env, const std::string& dir);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  pid_t pid() const { return pid_; }
  /// Its exit status once it ended within `timeout`; -1 for a signal, nullopt while it runs.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  /// What it wrote to standard error and output so far.
  std::string errors() const;
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string dir_;
};

/// A client connection of the test to the server.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool ok() const { return display_ != nullptr; }

  /// The mapped top-level window of process `pid` once it has a title, or 0 after `timeout`.
  unsigned long findWindow(pid_t pid, std::chrono::milliseconds timeout);
  /// The window's title (_NET_WM_NAME) and its icon's size from _NET_WM_ICON (0 x 0: none).
  std::string title(unsigned long window);
  std::pair<long, long> iconSize(unsigned long window);
  /// Gives the window the keyboard (there is no window manager to do it).
  void focus(unsigned long window);
  /// The window's picture now.
  RgbImage picture(unsigned long window);
  /// Waits until the window's picture is within tolerance of `expected`, or `timeout`; the
  /// last picture either way.
  RgbImage waitForPicture(unsigned long window, const RgbImage& expected,
                          std::chrono::milliseconds timeout);
  /// Waits until the picture differs from `before`; the last picture either way.
  RgbImage waitForChange(unsigned long window, const RgbImage& before,
                         std::chrono::milliseconds timeout);
  /// Bells rung on the display since the connection was made (XKB bell events).
  int bells();
  /// Asks the window to close, as a window manager's close box does (WM_DELETE_WINDOW).
  void closeBox(unsigned long window);
  /// Resizes the window (in pixels).
  void resize(unsigned long window, int width, int height);

 private:
  _XDisplay* display_ = nullptr;
  int xkbEvent_ = -1;
  int bells_ = 0;
};

/// Runs xdotool with these arguments on the display; its exit status.
int xdotool(const std::string& display, const std::vector<std::string>& args);

/// The tolerance of the picture comparisons (channel distance).
inline constexpr int kFuzz = 48;

}  // namespace volsum::x11test
