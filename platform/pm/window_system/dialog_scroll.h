#pragma once
// Keys that scroll a dialog's list box from anywhere in the dialog, so that a keyboard reaches
// every line of a list box that has no tab stop.

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// Scrolls the dialog's first shown list box for PgUp, PgDn, Home, End, Ctrl+Up and Ctrl+Down
/// (its selection stays); false for other keys or a dialog without a list box.
bool scrollDialogList(HWND dialog, USHORT vkey, bool ctrl);

/// Scrolls the view of a list box for one of those keys; false for other keys or windows.
bool scrollListView(HWND list, USHORT vkey, bool ctrl);

}  // namespace volsum::pm
