// The main dialog's system calls in the OS/2 1.x forms.
#include "os2/system_calls.h"
#include "platform/doscalls/doscalls16.h"
#include "platform/pm/window_system/os2sm.h"

namespace volsum::os2 {

void addSwitchEntry(HWND window, const char* title) {
  os2sm::SWCNTRL entry;
  fillSwitchEntry(entry, window, title);
  os2sm::WinAddSwitchEntry(&entry);
}

void cancelBeep() { doscalls::v16::DosBeep(100, 100); }

}  // namespace volsum::os2
