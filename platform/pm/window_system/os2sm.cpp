#include "platform/pm/window_system/os2sm.h"

#include <cstring>

#include "platform/pm/window_system/pm_win.h"

namespace os2sm {

HSWITCH WinAddSwitchEntry(const SWCNTRL* pswctl) {
  if (pswctl == nullptr) return 0;
  ::SWCNTRL entry;
  std::memset(&entry, 0, sizeof entry);
  entry.hwnd = pswctl->hwnd;
  entry.hwndIcon = pswctl->hwndIcon;
  entry.hprog = pswctl->hprog;
  entry.idProcess = pswctl->idProcess;
  entry.idSession = pswctl->idSession;
  entry.uchVisibility = pswctl->uchVisibility;
  entry.fbJump = pswctl->fbJump;
  // The 1.x title field may lack its NUL: at most its own length is taken.
  std::size_t length = 0;
  while (length < sizeof pswctl->szSwtitle && pswctl->szSwtitle[length] != '\0') ++length;
  std::memcpy(entry.szSwtitle, pswctl->szSwtitle, length);
  return ::WinAddSwitchEntry(&entry);
}

}  // namespace os2sm
