#pragma once
// What a desktop outside the window system shows of the program: the title and icon of its
// main window, the first window in the switch list.

namespace volsum::pm {

class System;

/// Gives the device the title and icon of the program's main window (after each picture).
void describeProgramWindow(System& system);

}  // namespace volsum::pm
