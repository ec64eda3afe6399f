#pragma once
// The shell: the Window List, switching to a window, the desktop line and the icons of
// minimised windows.

#include <string>

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// The title of a switch entry, up to its NUL or the end of its field.
std::string switchTitle(const SWCNTRL& data);
/// Opens the Window List over the desktop.
void openWindowList();
/// Restores, shows and activates the window of a switch entry.
void switchTo(HWND hwnd);
/// The desktop line when no tracker runs.
std::string desktopHint();
/// Draws minimised windows as icons with their titles.
void drawDesktopIcons(System& system);
/// The cells of the icon of slot `index`.
CellRect iconSlotRect(System& system, int index);

}  // namespace volsum::pm
