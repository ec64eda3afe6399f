#include <cstring>

#include "os2/system_calls.h"
#include "platform/doscalls/doscalls.h"

namespace volsum::os2 {

void addSwitchEntry(HWND window, const char* title) {
  SWCNTRL entry;
  std::memset(&entry, 0, sizeof entry);
  PID pid = 0;
  TID tid = 0;
  WinQueryWindowProcess(window, &pid, &tid);
  entry.hwnd = window;
  entry.hwndIcon = NULLHANDLE;
  entry.hprog = NULLHANDLE;
  entry.idProcess = pid;
  entry.idSession = 0;
  entry.uchVisibility = SWL_VISIBLE;
  entry.fbJump = SWL_JUMPABLE;
  std::strncpy(entry.szSwtitle, title, kSwitchTitleLength);
  entry.szSwtitle[kSwitchTitleLength] = '\0';
  WinAddSwitchEntry(&entry);
}

void cancelBeep() { DosBeep(100, 100); }

}  // namespace volsum::os2
