#pragma once
// What a frame window holds, shared by the files of the frame class: the window itself, its
// states, its system menu and its Move and Size tracker.

#include "platform/pm/window_system/dialog.h"
#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// The class-specific state of a frame.
struct FrameExtra : WindowExtra {
  ULONG flags = 0;
  HPOINTER icon = 0;
  HWND savedFocus = 0;
  HWND sysMenu = 0;
  HWND pullDown = 0;
  LONG restoreX = 0, restoreY = 0, restoreCx = 0, restoreCy = 0;
  DialogState dialog;
};

/// The frame state of a window (null for other windows).
inline FrameExtra* frameOf(HWND hwnd) { return extraOf<FrameExtra>(hwnd); }

/// Whether a frame has a sizing border, by its style or by the FCF_* flags it was created
/// with: the one that Size works on.
inline bool hasSizeBorder(const Window& w, ULONG frameFlags) {
  return (w.style & FS_SIZEBORDER) != 0 || (frameFlags & FCF_SIZEBORDER) != 0;
}

/// Creates the system menu's title-bar button and its pull-down of system commands.
void createSystemMenu(HWND frame, FrameExtra& f);
/// Minimises a frame to an icon on the desktop and activates another window.
void minimizeFrame(HWND hwnd);
/// Maximises a frame over the desktop, keeping its place for restoring.
void maximizeFrame(HWND hwnd);

/// What the arrow keys of a frame tracker do.
enum class FrameTrack : std::uint8_t {
  Move,  ///< move the whole frame
  Size,  ///< move the right and the bottom edge
};
/// Opens the tracker that moves or sizes a frame with the arrow keys until Enter or Esc.
void openFrameTracker(HWND frame, FrameTrack mode);

}  // namespace volsum::pm
