// The window system's input: trackers, keys to the shell or the focus window, and the pointer's
// clicks to the window under it (the desktop finds the top-level window).

#include <algorithm>

#include "platform/pm/window_system/frame_desktop.h"
#include "platform/pm/window_system/key_table.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system.h"

namespace volsum::pm {

// Gives each input event to one receiver. An open tracker takes keys and mouse events; without
// one, keys are offered to the shell hook and then posted to the focus window, and mouse events go
// to the frame desktop. `press` uses `hitTest` to find the window under a point and posts the
// click or wheel turn there. A replaced tracker is parked in `closing_`, because it may be the one
// whose handler is running.
void System::openTracker(std::unique_ptr<Tracker> tracker) {
  closing_ = std::move(tracker_);
  tracker_ = std::move(tracker);
  dirty_ = true;
}

void System::dispatchInput(const InputEvent& event) {
  // A tracker whose window has gone is closed first, so this event already takes the normal route.
  if (tracker_ != nullptr && !tracker_->alive()) closeTracker();
  switch (event.kind) {
    case InputEvent::Kind::Key:
      if (tracker_ != nullptr) {
        tracker_->key(event.key);
        dirty_ = true;  // a tracker keeps its cursor to itself
      } else {
        routeKey(event.key);
      }
      return;
    case InputEvent::Kind::Mouse:
      if (tracker_ != nullptr) {
        tracker_->mouse(event.mouse);
        if (event.mouse.button != 0) dirty_ = true;
      } else {
        frameDesktop_->pointer(event.mouse);
      }
      return;
    case InputEvent::Kind::Resize:
    case InputEvent::Kind::Redraw:
      dirty_ = true;
      return;
    case InputEvent::Kind::Frame:
      frameDesktop_->frameEvent(event.frame);
      dirty_ = true;
      return;
    default:
      return;
  }
}

void System::routeKey(const KeyEvent& key) {
  if (hooks_.shellKey != nullptr && hooks_.shellKey(active_, key)) return;
  HWND target = focus_ != 0 ? focus_ : active_;
  if (target == 0) return;
  MPARAM mp1, mp2;
  charParams(key, mp1, mp2);
  post(target, WM_CHAR, mp1, mp2);
}

// Searches children from the top down and descends into the first visible one that holds the
// point. Disabled windows are found too, so `press` drops their clicks instead of passing them to
// what lies beneath. `hwnd` must name an existing window.
HWND System::hitTest(HWND hwnd, int x, int y) {
  Window* w = window(hwnd);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = window(*it);
    if (c == nullptr || (c->style & WS_VISIBLE) == 0) continue;
    if (metrics_->place(*it).contains(x, y)) return hitTest(*it, x, y);
  }
  return hwnd;
}

void System::press(HWND top, int x, int y, int button) {
  Window* w = window(top);
  if (w == nullptr || (w->style & WS_DISABLED) != 0) return;  // a modal dialog's owner
  // Activation comes before the hit test because its messages can change the windows the test
  // looks at.
  if (top != active_) activate(top);
  const HWND target = hitTest(top, x, y);
  Window* t = window(target);
  if (t == nullptr || (t->style & WS_DISABLED) != 0) return;
  const POINTL p = metrics_->toWindow(target, x, y);
  if (button == 1) {
    post(target, WM_BUTTON1DOWN, MPFROM2SHORT(p.x, p.y), MPVOID);
  } else {
    // Every button other than 1 counts as a wheel turn: 5 sends 1, and 4 sends -1.
    post(target, WM_WHEEL, MPFROM2SHORT(p.x, p.y), MPFROMLONG(button == 5 ? 1 : -1));
  }
}

void System::showTip(const std::string& text) { frameDesktop_->showTip(text); }
void System::capturePointer(HWND hwnd) { frameDesktop_->capturePointer(hwnd); }
void System::startDrag(HWND frame, int col, int row) { frameDesktop_->startDrag(frame, col, row); }

}  // namespace volsum::pm
