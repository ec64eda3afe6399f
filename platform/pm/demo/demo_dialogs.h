#pragma once
// The demo's dialog procedures: a main window shaped like a drive lister (a list of long
// lines, header and total lines, a read-only gauge with an owner-drawn ribbon) and its help.

#include "platform/pm/window_system/pm.h"

namespace volsum::pm::demo {

/// The icon both dialogs install (loaded by the main function).
extern HPOINTER gIcon;

/// Removes every disabled item and every separator from the window's system menu.
void pruneSystemMenu(HWND window);

MRESULT EXPENTRY mainDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY helpDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

}  // namespace volsum::pm::demo
