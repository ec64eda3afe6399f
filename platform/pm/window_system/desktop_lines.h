#pragma once
// The desktop's lines placed where no window covers the desktop.

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// Writes the desktop lines, in order, into the free stretches of the desktop's rows (from the
/// top, left to right), each stretch wide enough for its line or for a useful part of it, so
/// that no window and no desktop icon hides them.
void drawDesktopLines(System& system);

}  // namespace volsum::pm
