/*
 * Turns a navigation key into a scroll of one list box. The key is classified before the search,
 * so other keys return false at once, and the chosen list box does the actual scrolling.
 */
#include "platform/pm/window_system/dialog_scroll.h"

#include "platform/pm/window_system/pm_win.h"

namespace volsum::pm {
namespace {

// The dialog's first shown list box among its own controls; 0 for none.
HWND shownList(HWND dialog) {
  System* s = currentSystem();
  Window* w = s->window(dialog);
  if (w == nullptr) return 0;
  for (HWND child : w->children) {
    Window* c = s->window(child);
    // Ids from FID_SYSMENU up belong to the frame's own parts, so those children are skipped.
    if (c != nullptr && c->id < FID_SYSMENU && c->className == WC_LISTBOX &&
        (c->style & WS_VISIBLE) != 0) {
      return child;
    }
  }
  return 0;
}

}  // namespace

bool scrollDialogList(HWND dialog, USHORT vkey, bool ctrl) {
  bool paging = vkey == VK_PAGEUP || vkey == VK_PAGEDOWN || vkey == VK_HOME || vkey == VK_END;
  // Arrows count only with Ctrl: a plain Down returns false.
  bool stepping = ctrl && (vkey == VK_UP || vkey == VK_DOWN || vkey == VK_LEFT || vkey == VK_RIGHT);
  if (!paging && !stepping) return false;
  const HWND list = shownList(dialog);
  return list != 0 && scrollListView(list, vkey, ctrl);
}

bool dialogListScrollsSideways(HWND dialog) {
  const HWND list = shownList(dialog);
  return list != 0 && listScrollsSideways(list);
}

}  // namespace volsum::pm
