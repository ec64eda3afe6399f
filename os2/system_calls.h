#pragma once
// The system calls of the main dialog that each build makes in its own form: the entry in the
// switch list (the Window List) and the beep.

#include <cstring>

#include "platform/pm/window_system/pm.h"

namespace volsum::os2 {

/// The first characters of the title that the switch-list entry keeps.
inline constexpr std::size_t kSwitchTitleLength = 30;

/// Fills a switch-list entry of either build's layout for `window`: the window's process,
/// visible and jumpable, the title cut to 30 characters and NUL-ended, every other field 0.
template <class SwitchControl>
void fillSwitchEntry(SwitchControl& entry, HWND window, const char* title) {
  std::memset(&entry, 0, sizeof entry);
  PID pid = 0;
  TID tid = 0;
  WinQueryWindowProcess(window, &pid, &tid);
  entry.hwnd = window;
  entry.hwndIcon = NULLHANDLE;
  entry.hprog = NULLHANDLE;
  entry.idProcess = static_cast<decltype(entry.idProcess)>(pid);
  entry.idSession = 0;
  entry.uchVisibility = SWL_VISIBLE;
  entry.fbJump = SWL_JUMPABLE;
  std::strncpy(entry.szSwtitle, title, kSwitchTitleLength);
  entry.szSwtitle[kSwitchTitleLength] = '\0';
}

/// Adds the entry for `window`: its process, visible and jumpable, the title cut to 30
/// characters; the result is not used and the entry stays.
void addSwitchEntry(HWND window, const char* title);
/// The answer to the cancel command: 100 Hz for 100 ms.
void cancelBeep();

}  // namespace volsum::os2
