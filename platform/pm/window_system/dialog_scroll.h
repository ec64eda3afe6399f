#pragma once
// Keys that scroll a dialog's list box from anywhere in the dialog, so that a keyboard reaches
// every line and every column of a list box that has no tab stop.

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// Scrolls the dialog's first shown list box for PgUp, PgDn, Home, End, Ctrl+Up and Ctrl+Down
/// (its selection stays), and sideways for Ctrl+Left and Ctrl+Right when it has LS_HORZSCROLL;
/// false for other keys or a dialog without such a list box.
bool scrollDialogList(HWND dialog, USHORT vkey, bool ctrl);

/// Scrolls the view of a list box for one of those keys; false for other keys or windows.
bool scrollListView(HWND list, USHORT vkey, bool ctrl);

/// Whether a list box with LS_HORZSCROLL has lines wider than it shows.
bool listScrollsSideways(HWND list);
/// Whether the dialog's first shown list box has lines wider than it shows.
bool dialogListScrollsSideways(HWND dialog);

}  // namespace volsum::pm
