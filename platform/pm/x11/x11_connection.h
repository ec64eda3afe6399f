#pragma once
// The X device's display connection: the one connection a program makes to its display
// (connectDisplay() may make it before any device opens), what the device uses of the
// display's default screen, and the end of the program when the connection is lost.

#include <string>

#include "platform/pm/x11/x11_xlib.h"

namespace volsum::pm::x11 {

/// The connection for a device on `displayName` (null: $DISPLAY): the one connectDisplay()
/// holds when it is to that display (it then holds it no more), else a new one. The caller
/// owns it (a Connection closes it). From then on errors of requests are no reason to end the
/// program, and a lost connection ends it (connectDisplay()). Null with the reason in `why`
/// when the display does not open.
Display* takeConnection(const char* displayName, std::string* why);

/// A device's display connection, the display's default screen and the device's one graphics
/// context. It owns the display and the graphics context, and is the last of the device to go:
/// closing the display lets the font library's configuration go too.
struct Connection {
  /// Takes `display` (from takeConnection()) and its default screen; no graphics context yet.
  explicit Connection(Display* display);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Makes the graphics context (gc) on the root window.
  void createGc();

  /// The connection.
  Display* display = nullptr;
  /// The default screen, and its visual, colour map and depth: windows and back buffers are
  /// made in them, colours allocated in the map.
  int screen = 0;
  Visual* visual = nullptr;
  Colormap colormap = 0;
  int depth = 0;
  /// The screen's root window, the parent of every frame window.
  ::Window root = 0;
  /// The graphics context of pixmap fills and window copies (null until createGc()).
  GC gc = nullptr;
};

}  // namespace volsum::pm::x11
