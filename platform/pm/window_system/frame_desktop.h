#pragma once
// What the desktop does with top-level frames: either the window system's own desktop on a
// screen of cells (the desktop drawn behind the frames, title bars drawn by the frame, icons in
// slots on the desktop, moves by the keyboard tracker, the frames stacked on one screen) or a
// window manager's (each frame a window of its own, decorated, iconified, moved and stacked by
// the window manager). Everything a window manager can take over goes through here, so that
// the window system and its controls do not ask which device they have.

#include <memory>
#include <string>

#include "platform/pm/templates/pm_types.h"
#include "platform/pm/window_system/dialog_layout.h"
#include "platform/pm/window_system/input_event.h"

namespace volsum::pm {

class Device;
class System;
struct CellPos;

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
  /// Forgets a window that is being destroyed.
  virtual void forget(HWND) {}

  /// The desktop's size in pixels (on a screen of cells, the screen less the desktop line), and
  /// the whole display's (which icon size fits it).
  virtual LONG width() = 0;
  virtual LONG height() = 0;
  /// The screen in cells (with the desktop line on a screen of cells; else the desktop's
  /// pixels in cells of 8 x 16).
  virtual CellPos cells() = 0;
  virtual POINTL display() = 0;
  /// Lays a dialog out from its template: in cells of the screen, or in the dialog font's units
  /// where each frame is a window of its own (centred on its owner).
  virtual DialogGeometry layoutDialog(const DialogTemplate& t, HWND parent, HWND owner) = 0;

  /// Draws what the desktop shows (the desktop itself, every shown frame through the window
  /// system's one paint of the window tree, the open tracker) and puts it on the screen.
  virtual void render() = 0;
  /// A pointer event: over the screen's cells, or over one of the frames' windows.
  virtual void pointer(const MouseEvent& mouse) = 0;
  /// What the window manager reports about a frame's window.
  virtual void frameEvent(const FrameEvent&) {}
  /// Starts dragging a frame by its title bar at a screen cell: the button's release moves it.
  virtual void startDrag(HWND frame, int col, int row) = 0;
  /// Shows a tooltip (code-page text) by the pointer while it stays over the window that asks
  /// for it on WM_MOUSEMOVE (where the desktop reports the pointer's moves).
  virtual void showTip(const std::string&) {}
  /// Sends the pointer's moves and the button's release to this window until the release (a
  /// scroll bar's thumb dragged), where the desktop reports them.
  virtual void capturePointer(HWND) {}
};

/// The desktop of a device: a window manager's where the device shows each top-level frame as
/// a window of its own (frames inside other windows are the window system's own there), else
/// the window system's own, drawn with the windows on the device's screen of cells.
std::unique_ptr<FrameDesktop> makeFrameDesktop(System& system, Device& device);

}  // namespace volsum::pm
