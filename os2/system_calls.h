#pragma once
// The system calls of the main dialog that each build makes in its own form: the entry in the
// switch list (the Window List) and the beep.

#include "platform/pm/pm.h"

namespace volsum::os2 {

/// The first characters of the title that the switch-list entry keeps.
inline constexpr std::size_t kSwitchTitleLength = 30;

/// Adds the entry for `window`: its process, visible and jumpable, the title cut to 30
/// characters; the result is not used and the entry stays.
void addSwitchEntry(HWND window, const char* title);
/// The answer to the cancel command: 100 Hz for 100 ms.
void cancelBeep();

}  // namespace volsum::os2
