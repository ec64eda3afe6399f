#pragma once
// What the X device tells and asks the window manager: the properties and hints of a frame's
// window (class, protocols, process, size, title, icons, transient owner, window type, modal
// state, the decorations and functions offered), the keyboard move and the activation it asks
// for, and whether a window manager runs at all.

#include <vector>

#include "platform/pm/x11/x11_connection.h"
#include "platform/pm/x11/x11_frames.h"

namespace volsum::pm::x11 {

/// The window manager of a connection's screen, as the device speaks to it. It owns nothing.
class WindowManager {
 public:
  explicit WindowManager(const Connection& connection) : x_(connection) {}

  /// Looks up the atoms of the window manager's properties and messages; once, before any other
  /// call.
  void internAtoms();
  /// Whether a window manager runs (it names its check window on the root window).
  bool running() const;

  /// Sets what a new window keeps: its class (the program's name), the input and initial-state
  /// hints, WM_DELETE_WINDOW (a close comes as a message, not as a kill) and the process.
  void setFixedProperties(::Window window) const;
  /// Sets f's properties from p where they differ from what they say (f.look), all of them the
  /// first time, and keeps p in f.look. `owner` is the X window of p's owner (0: none); a
  /// change of size resizes the window too, its place is set only the first time (later the
  /// window manager's moves are what counts).
  void setProperties(FrameWindow& f, const FramePlacement& p, ::Window owner) const;

  /// Asks the window manager to start a keyboard move of f's window.
  void requestMove(const FrameWindow& f) const;
  /// Asks the window manager to activate f's window (as a pager would).
  void requestActivation(const FrameWindow& f) const;

  /// Whether `message` is the window manager's request to close its window.
  bool isCloseRequest(const XClientMessageEvent& message) const;

 private:
  void setIcons(const FrameWindow& f, const std::vector<const IconImage*>& icons) const;

  const Connection& x_;
  Atom protocols_ = 0, deleteWindow_ = 0, netWmName_ = 0, netWmIcon_ = 0, utf8_ = 0, wmState_ = 0,
       netWmState_ = 0, netWmStateModal_ = 0, netWmType_ = 0, netWmTypeDialog_ = 0,
       netWmTypeNormal_ = 0, netWmTypePopup_ = 0, netWmPid_ = 0, motifHints_ = 0,
       netActiveWindow_ = 0, netSupportingCheck_ = 0, netMoveResize_ = 0;
};

}  // namespace volsum::pm::x11
