// The window system's focus and activation: which window has the keyboard, which top-level
// window is active and on top.

#include <algorithm>

#include "platform/pm/window_system/frame_desktop.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system.h"

namespace volsum::pm {

// Keeps focus and activation in step through two functions that call each other. `setFocus` on a
// window of an inactive frame stores the item with `rememberFocus` and leaves the rest to
// `activate`, which raises the frame, sets `active_` and calls `setFocus` again with the saved
// item. `focus_` and `active_` change before the messages go out, so the procedures already see
// the new state.
void System::bringToTop(HWND frame) {
  if (tree_.bringToTop(frame)) dirty_ = true;
}

void System::setFocus(HWND hwnd) {
  if (window(hwnd) == nullptr || hwnd == HWND_DESKTOP) hwnd = 0;
  HWND top = hwnd == 0 ? 0 : topLevel(hwnd);
  if (top != 0 && (window(top)->style & WS_MINIMIZED) != 0) hwnd = top;  // an icon: no items
  // A frame remembers the item that had the focus, not itself (it has it while minimised).
  if (top != 0 && top != active_) {
    if (hwnd != top && hooks_.rememberFocus != nullptr) hooks_.rememberFocus(top, hwnd);
    activate(top);
    return;
  }
  if (hwnd == focus_) return;
  HWND old = focus_;
  focus_ = hwnd;
  if (top != 0 && hwnd != top && hooks_.rememberFocus != nullptr) hooks_.rememberFocus(top, hwnd);
  if (old != 0) send(old, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMLONG(FALSE));
  // The old window's procedure may have moved the focus while handling its message; the gain is
  // then not announced to a window that no longer has it.
  if (hwnd != 0 && focus_ == hwnd) send(hwnd, WM_SETFOCUS, MPFROMHWND(old), MPFROMLONG(TRUE));
  dirty_ = true;
}

void System::activate(HWND frame) {
  if (window(frame) == nullptr || frame == HWND_DESKTOP) return;
  frame = topLevel(frame);
  bringToTop(frame);
  if (frame != active_) {
    HWND old = active_;
    active_ = frame;
    if (old != 0) send(old, WM_ACTIVATE, MPFROMLONG(FALSE), MPFROMHWND(frame));
    send(frame, WM_ACTIVATE, MPFROMLONG(TRUE), MPFROMHWND(old));
  }
  HWND f = hooks_.savedFocus != nullptr ? hooks_.savedFocus(frame) : 0;
  Window* fw = window(f);
  // The saved item may have been destroyed, disabled or hidden since, or the frame may be
  // minimised; the frame itself then takes the focus.
  if (fw == nullptr || topLevel(f) != frame || (fw->style & WS_DISABLED) != 0 || !shown(f) ||
      (window(frame)->style & WS_MINIMIZED) != 0) {
    f = frame;
  }
  setFocus(f);
  dirty_ = true;
}

void System::activateNext(HWND except) {
  const std::vector<HWND> tops = topLevels();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* w = window(*it);
    if (*it == except || w == nullptr) continue;
    if ((w->style & WS_VISIBLE) == 0 || (w->style & WS_DISABLED) != 0) continue;
    activate(*it);
    return;
  }
  // No window qualifies, so nothing stays active. `except` gets no deactivation message, and
  // neither does a window being destroyed, since `destroy` has already cleared `active_`.
  HWND old = active_;
  active_ = 0;
  if (old != 0 && old != except) send(old, WM_ACTIVATE, MPFROMLONG(FALSE), MPVOID);
  setFocus(0);
}

HWND System::programWindow() {
  for (const SwitchEntry& entry : shell_.switches()) {
    Window* w = window(entry.data.hwnd);
    if (w != nullptr && w->parent == HWND_DESKTOP) return entry.data.hwnd;
  }
  // The list runs bottom to top, so the lowest window without an owner wins.
  for (HWND top : topLevels()) {
    Window* w = window(top);
    if (w != nullptr && w->owner == 0) return top;
  }
  return 0;
}

}  // namespace volsum::pm
