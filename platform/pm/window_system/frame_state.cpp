// The frame's states: minimised to an icon, maximised over the desktop, and back.

#include <algorithm>

#include "platform/pm/window_system/frame.h"
#include "platform/pm/window_system/frame_data.h"
#include "platform/pm/window_system/frame_desktop.h"
#include "platform/pm/window_system/pm_win.h"

namespace volsum::pm {

// Switches a frame between its normal, minimised and maximised states by changing style bits and,
// for maximising, the window's rectangle. maximizeFrame saves the normal place in FrameExtra
// before it overwrites it, and restoreFrame copies it back. Each change of state is followed by
// updateSystemMenu, since the enabled items depend on the style bits. Minimising also hands
// activation to another usable frame, or keeps the focus on the icon when there is none.
void minimizeFrame(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  if ((w->style & WS_MINIMIZED) != 0) return;
  w->style |= WS_MINIMIZED;
  s->frameDesktop().iconify(hwnd);
  updateSystemMenu(hwnd);
  bool other = false;
  for (HWND top : s->topLevels()) {
    Window* t = s->window(top);
    if (top != hwnd && (t->style & WS_VISIBLE) != 0 && (t->style & WS_DISABLED) == 0 &&
        (t->style & WS_MINIMIZED) == 0) {
      other = true;
    }
  }
  if (other) {
    s->activateNext(hwnd);
  } else {
    s->setFocus(hwnd);
  }
}

void maximizeFrame(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  FrameExtra* f = frameOf(hwnd);
  if ((w->style & WS_MAXIMIZED) != 0) return;
  // Takes the frame out of the icon slots and clears its minimised bit first.
  if ((w->style & WS_MINIMIZED) != 0) restoreFrame(hwnd);
  f->restoreX = w->x;
  f->restoreY = w->y;
  f->restoreCx = w->cx;
  f->restoreCy = w->cy;
  w->x = 0;
  w->y = 0;
  w->cx = s->desktopWidth();
  w->cy = s->desktopHeight();
  w->style |= WS_MAXIMIZED;
  updateSystemMenu(hwnd);
}

void restoreFrame(HWND frame) {
  System* s = currentSystem();
  Window* w = s->window(frame);
  FrameExtra* f = frameOf(frame);
  if (w == nullptr) return;
  // One state is undone per call: a maximised frame that was then minimised comes back maximised.
  if ((w->style & WS_MINIMIZED) != 0) {
    w->style &= ~WS_MINIMIZED;
    std::erase(s->iconSlots(), frame);
  } else if ((w->style & WS_MAXIMIZED) != 0 && f != nullptr) {
    w->style &= ~WS_MAXIMIZED;
    w->x = f->restoreX;
    w->y = f->restoreY;
    w->cx = f->restoreCx;
    w->cy = f->restoreCy;
  }
  if ((w->style & WS_VISIBLE) == 0) {
    w->style |= WS_VISIBLE;
    s->send(frame, WM_SHOW, MPFROMLONG(TRUE), MPVOID);
  }
  updateSystemMenu(frame);
  s->invalidate();
}

}  // namespace volsum::pm
