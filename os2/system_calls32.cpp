/*
 * Passes the calls straight to the 32-bit functions, with SWCNTRL as the entry's layout.
 */
#include "os2/system_calls.h"
#include "platform/doscalls/doscalls.h"

namespace volsum::os2 {

void addSwitchEntry(HWND window, const char* title) {
  SWCNTRL entry;
  fillSwitchEntry(entry, window, title);
  WinAddSwitchEntry(&entry);
}

void cancelBeep() { DosBeep(100, 100); }

}  // namespace volsum::os2
