#include "platform/pm/window_system/dialog_scroll.h"

#include "platform/pm/window_system/pm_win.h"

namespace volsum::pm {

bool scrollDialogList(HWND dialog, USHORT vkey, bool ctrl) {
  bool paging = vkey == VK_PAGEUP || vkey == VK_PAGEDOWN || vkey == VK_HOME || vkey == VK_END;
  bool stepping = ctrl && (vkey == VK_UP || vkey == VK_DOWN);
  if (!paging && !stepping) return false;
  System* s = currentSystem();
  Window* w = s->window(dialog);
  if (w == nullptr) return false;
  for (HWND child : w->children) {
    Window* c = s->window(child);
    if (c != nullptr && c->id < FID_SYSMENU && c->className == WC_LISTBOX &&
        (c->style & WS_VISIBLE) != 0) {
      return scrollListView(child, vkey, ctrl);
    }
  }
  return false;
}

}  // namespace volsum::pm
