#pragma once
// The frame's services to the rest of the window system: what a frame is and holds, its
// system menu and commands, and where a pixel point falls in a window's cells.

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// Creation data of a frame (WM_CREATE's first parameter): its FCF_* flags.
struct FrameCreate {
  ULONG frameFlags = 0;
};
/// Whether the window is a frame.
bool isFrame(HWND hwnd);
/// The FCF_* flags the frame was created with (0 for other windows).
ULONG frameFlagsOf(HWND frame);
/// The item that gets the focus when the frame is activated again.
void rememberFocus(HWND frame, HWND focus);
HWND savedFocus(HWND frame);
/// The icon set with WM_SETICON (0: none).
HPOINTER frameIcon(HWND frame);
/// Handles the frame's accelerator keys; true when the key was one.
bool frameAccelerator(HWND frame, const KeyEvent& key);
/// Opens the system menu of the frame as a pull-down.
void openSystemMenu(HWND frame);
/// Recomputes which system-menu items are enabled from the frame's state and flags.
void updateSystemMenu(HWND frame);
/// Restores a minimised, maximised or hidden frame to its normal state.
void restoreFrame(HWND frame);
/// The interior origin of a frame (pixels inside its lower left corner).
inline constexpr LONG kFrameInsetX = kCellWidth;
inline constexpr LONG kFrameInsetY = kCellHeight;

}  // namespace volsum::pm
