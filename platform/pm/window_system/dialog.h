#pragma once
// What the dialog manager offers the other classes: which frames are dialogs and their modal
// state, pressing a button, and a window's dialog code.

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// Whether the window is a dialog frame still in its modal loop.
bool isDialog(HWND hwnd);
/// Presses a push button as the user would (WM_COMMAND or, for BS_HELP, WM_HELP to its owner).
void pressButton(HWND button);
/// The dialog code of a window (WM_QUERYDLGCODE).
ULONG dialogCode(HWND hwnd);

/// The modal state of a dialog frame.
struct DialogState {
  bool isDialog = false;
  bool dismissed = false;
  ULONG result = 0;
};
/// The dialog state of a frame (null for other windows).
DialogState* dialogState(HWND frame);

}  // namespace volsum::pm
