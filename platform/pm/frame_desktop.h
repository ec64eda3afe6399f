#pragma once
// What the desktop does with top-level frames: either the window system's own desktop on a
// screen of cells (title bars drawn by the frame, icons in slots on the desktop, moves by the
// keyboard tracker) or a window manager's (decorations, icons and moves its own). Everything a
// window manager can take over goes through here, so that frames and the system menu do not
// ask which device they have.

#include <memory>

#include "platform/pm/pm_types.h"

namespace volsum::pm {

class DesktopWindows;

/// The frames' desktop.
class FrameDesktop {
 public:
  virtual ~FrameDesktop() = default;
  /// Whether the desktop gives this frame its border, title bar and buttons (the frame then
  /// draws and makes none of them).
  virtual bool decorates(HWND frame) = 0;
  /// Keeps a minimised frame's icon (on the desktop's slots, or the window manager's bar).
  virtual void iconify(HWND frame) = 0;
  /// Moves a frame by the keyboard.
  virtual void move(HWND frame) = 0;
  /// Whether a frame the user hides is minimised instead (where a hidden window would be lost
  /// to its user: a desktop without a Window List of its own).
  virtual bool hideMinimizes(HWND frame) { return decorates(frame); }
  /// Forgets a frame that is being destroyed.
  virtual void forget(HWND) {}
};

/// The window system's own desktop, drawn with the windows on a screen of cells.
std::unique_ptr<FrameDesktop> makeDrawnDesktop();
/// A window manager's desktop: each top-level frame a window of its own on `windows`; frames
/// inside other windows are the window system's own as on the drawn desktop.
std::unique_ptr<FrameDesktop> makeManagedDesktop(DesktopWindows& windows);

}  // namespace volsum::pm
