#pragma once
// A private X server (Xvfb) for the window tests, a program started on it, and what a test
// does there: find the program's window, take its picture, count the bells, type and click
// with xdotool, close the window as a window manager does.

#include <sys/types.h>

#include <chrono>
#include <functional>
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

/// The size of an XServer's screen in pixels.
struct ScreenSize {
  int width = 1280, height = 800;
};

/// An Xvfb of our own on a display number it finds free, ended by its PID.
class XServer {
 public:
  explicit XServer(LastClient lastClient = LastClient::KeepGoing, ScreenSize screen = {});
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

/// A window manager (openbox) on the server, ended by its PID; ok() once it runs.
class WindowManager {
 public:
  /// Whether openbox is installed (the window-manager test skips otherwise).
  static bool installed();
  WindowManager(const std::string& display, const std::string& dir);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

/// What the server knows of a top-level window.
struct WindowFacts {
  int x = 0, y = 0, width = 0, height = 0;  ///< the window itself, on the screen
  bool viewable = false;
  bool overrideRedirect = false;
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;  ///< 0: no such hint
  unsigned long transientFor = 0;
  std::vector<std::string> types, states;    ///< _NET_WM_WINDOW_TYPE, _NET_WM_STATE atom names
  std::string resName, resClass;             ///< WM_CLASS
  std::vector<std::pair<long, long>> icons;  ///< the sizes in _NET_WM_ICON
  long wmState = 0;                          ///< WM_STATE: 1 normal, 3 iconic, 0 none
  std::vector<long> frameExtents;            ///< _NET_FRAME_EXTENTS (empty: none)
};

/// A client connection of the test to the server.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool ok() const { return display_ != nullptr; }

  /// The mapped top-level window of process `pid` once it has a title, or 0 after `timeout`;
  /// one not in `except`. Windows a window manager reparented are found too.
  unsigned long findWindow(pid_t pid, std::chrono::milliseconds timeout,
                           const std::vector<unsigned long>& except = {});
  /// The windows of process `pid` (named by _NET_WM_PID) that are viewable now.
  std::vector<unsigned long> windowsOf(pid_t pid);
  /// What the server knows of a window.
  WindowFacts facts(unsigned long window);
  /// Whether the window manager runs (_NET_SUPPORTING_WM_CHECK on the root).
  bool windowManagerRuns();
  /// Whether the window manager manages new windows: a window of the test's own, mapped,
  /// gets its WM_STATE within `timeout` (mapped again while it does not: a window manager that
  /// is still starting may lose a map request).
  bool windowManagerManages(std::chrono::milliseconds timeout);
  /// The window's title (_NET_WM_NAME) and its icon's size from _NET_WM_ICON (0 x 0: none).
  std::string title(unsigned long window);
  std::pair<long, long> iconSize(unsigned long window);
  /// Gives the window the keyboard (there is no window manager to do it).
  void focus(unsigned long window);
  /// The screen's root window: its picture is the whole screen.
  unsigned long root();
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
  /// Asks the window manager to close the window, as its close button does
  /// (_NET_CLOSE_WINDOW).
  void askToClose(unsigned long window);

 private:
  _XDisplay* display_ = nullptr;
  int xkbEvent_ = -1;
  int bells_ = 0;
};

/// Waits until `condition` holds or `timeout` passes; whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

/// Runs xdotool with these arguments on the display; its exit status.
int xdotool(const std::string& display, const std::vector<std::string>& args);

/// The tolerance of the picture comparisons (channel distance).
inline constexpr int kFuzz = 48;

}  // namespace volsum::x11test
