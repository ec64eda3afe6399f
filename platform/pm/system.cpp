/*
 * Keeps every window in a map from handle to object, linked into a tree under the desktop, and
 * runs the message loop over it. getMessage empties the queue, renders if something was marked
 * dirty, and then waits for device input, which goes to an open tracker or else on to the windows.
 * send calls a window's procedure at once, while post only queues. Procedures may create, destroy
 * or activate windows in turn, so methods look handles up again after sending and walk copies of
 * child lists.
 */
#include "platform/pm/system.h"

#include <algorithm>

#include "platform/pm/frame_desktop.h"
#include "platform/pm/key_table.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/surface.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {
namespace {

System* gSystem = nullptr;

MRESULT EXPENTRY desktopProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CHAR) return MRFROMLONG(FALSE);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

System* currentSystem() { return gSystem; }
void setCurrentSystem(System* system) { gSystem = system; }

// Rectangles that do not overlap give an inverted result, not a zero one: columns 0 to 5 and 8 to
// 10 yield col0 8 and col1 5. Treat col1 <= col0 or row1 <= row0 as empty.
CellRect CellRect::intersect(const CellRect& o) const {
  return CellRect{std::max(col0, o.col0), std::max(row0, o.row0), std::min(col1, o.col1),
                  std::min(row1, o.row1)};
}

// Members initialise in the order the class declares them, and metrics_ reads *device_, so device_
// has to be declared before metrics_.
System::System(std::unique_ptr<Device> device, const SystemHooks& hooks)
    : hooks_(hooks), device_(std::move(device)), metrics_(makeSurfaceMetrics(*device_)) {
  frameDesktop_ = makeFrameDesktop(*this, *device_);
  registerClass(WC_FRAME, frameProc);
  registerClass(WC_BUTTON, buttonProc);
  registerClass(WC_STATIC, staticProc);
  registerClass(WC_LISTBOX, listBoxProc);
  registerClass(WC_SLIDER, sliderProc);
  registerClass(WC_MENU, menuProc);
  registerClass(WC_TITLEBAR, frameControlProc);
  registerClass(WC_MINMAX, frameControlProc);
  // The desktop is entered by hand because create needs an existing parent. It therefore gets no
  // WM_CREATE, and it does not exist yet while makeFrameDesktop runs.
  auto desktop = std::make_unique<Window>();
  desktop->hwnd = HWND_DESKTOP;
  desktop->className = "@Desktop";
  desktop->proc = desktopProc;
  desktop->style = WS_VISIBLE;
  windows_[HWND_DESKTOP] = std::move(desktop);
}

// Destroys the top-level windows, topmost first, while the members are still alive, because their
// procedures receive WM_DESTROY and may call back. The list is copied since destroy removes
// entries from it. The desktop itself goes with the map.
System::~System() {
  tracker_.reset();
  closing_.reset();
  Window* desktop = window(HWND_DESKTOP);
  if (desktop != nullptr) {
    std::vector<HWND> tops = desktop->children;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) destroy(*it);
  }
}

Window* System::window(HWND hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

PFNWP System::classProc(const std::string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

// Returns 0 if the parent or the class is unknown, or if the procedure answers WM_CREATE with a
// non-zero result. In that last case the window also receives WM_DESTROY.
HWND System::create(HWND parent, const std::string& className, const std::string& text, ULONG style,
                    LONG x, LONG y, LONG cx, LONG cy, HWND owner, USHORT id, const void* ctlData,
                    const std::vector<PresParam>* presParams) {
  Window* p = window(parent);
  PFNWP proc = classProc(className);
  if (p == nullptr || proc == nullptr) return 0;
  auto w = std::make_unique<Window>();
  HWND hwnd = ++lastHandle_;
  w->hwnd = hwnd;
  w->className = className;
  w->proc = proc;
  w->parent = parent;
  w->owner = window(owner) != nullptr ? owner : 0;
  w->id = id;
  w->style = style;
  w->text = text;
  w->x = x;
  w->y = y;
  w->cx = std::max<LONG>(cx, 0);
  w->cy = std::max<LONG>(cy, 0);
  if (presParams != nullptr) {
    for (const PresParam& pp : *presParams) w->presParams[pp.id] = pp.value;
  }
  // Registered and linked before WM_CREATE, so that the procedure can find its own window and
  // create children in it. The end of the child list is the top of the stacking order.
  windows_[hwnd] = std::move(w);
  p->children.push_back(hwnd);
  if (send(hwnd, WM_CREATE, MPFROMP(ctlData), MPVOID) != nullptr) {
    destroy(hwnd);
    return 0;
  }
  dirty_ = true;
  return hwnd;
}

void System::destroy(HWND hwnd) {
  Window* w = window(hwnd);
  if (w == nullptr || w->destroying || hwnd == HWND_DESKTOP) return;
  // Set before WM_DESTROY goes out, so that a procedure that destroys its own window again while
  // handling it returns at once instead of recursing.
  w->destroying = true;
  send(hwnd, WM_DESTROY, MPVOID, MPVOID);
  // A copy, because each child removes itself from the parent's list as it goes.
  std::vector<HWND> children = w->children;
  for (HWND child : children) destroy(child);
  w = window(hwnd);
  if (Window* p = window(w->parent)) {
    std::erase(p->children, hwnd);
  }
  // Owned windows survive their owner; only the link is cleared, so that no window names a dead
  // handle.
  for (auto& [handle, other] : windows_) {
    if (other->owner == hwnd) other->owner = 0;
  }
  std::erase(iconSlots_, hwnd);
  std::erase_if(switches_, [hwnd](const SwitchEntry& e) { return e.data.hwnd == hwnd; });
  for (auto it = spaces_.begin(); it != spaces_.end();) {
    it = it->second.hwnd == hwnd ? spaces_.erase(it) : std::next(it);
  }
  if (hooks_.forget != nullptr) hooks_.forget(hwnd);
  frameDesktop_->forget(hwnd);
  // The window is out of the desktop's list and active_ is already 0 when activateNext runs, so it
  // can neither be chosen again nor be sent a deactivation.
  bool wasActive = active_ == hwnd;
  if (focus_ == hwnd) focus_ = 0;
  if (wasActive) active_ = 0;
  windows_.erase(hwnd);
  if (wasActive) activateNext(0);
  dirty_ = true;
}

// Runs the procedure before returning. A null result can mean an unknown window as well as a
// procedure that answered zero.
MRESULT System::send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = window(hwnd);
  if (w == nullptr || w->proc == nullptr) return nullptr;
  // A paint changes nothing, and a pointer moving over a window only what it asks for (a tip).
  if (msg != WM_PAINT && msg != WM_MOUSEMOVE) dirty_ = true;
  return w->proc(hwnd, msg, mp1, mp2);
}

bool System::post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // WM_QUIT ends the loop whatever its handle, so it needs no window. For other messages the
  // window is checked only now and may be gone when the message is taken out.
  if (msg != WM_QUIT && window(hwnd) == nullptr) return false;
  QMSG q{};
  q.hwnd = hwnd;
  q.msg = msg;
  q.mp1 = mp1;
  q.mp2 = mp2;
  queue_.push_back(q);
  return true;
}

// Queued messages come before rendering and waiting, so several changes share one render. Once the
// device reports the end of input, quit_ stays set and each call that finds the queue empty
// returns false with WM_QUIT.
bool System::getMessage(QMSG& msg) {
  for (;;) {
    if (!queue_.empty()) {
      msg = queue_.front();
      queue_.pop_front();
      return msg.msg != WM_QUIT;
    }
    if (quit_) {
      msg = QMSG{};
      msg.msg = WM_QUIT;
      return false;
    }
    if (dirty_) render();
    InputEvent e = device_->waitEvent();
    closing_.reset();
    if (e.kind == InputEvent::Kind::End) {
      quit_ = true;
      continue;
    }
    dispatchInput(e);
  }
}

// Adds up positions along the parent chain: a child at (10, 5) in a frame at (100, 50) gives (110,
// 55). The desktop and unknown handles give (0, 0).
POINTL System::desktopOrigin(HWND hwnd) {
  POINTL p{0, 0};
  for (Window* w = window(hwnd); w != nullptr && w->hwnd != HWND_DESKTOP; w = window(w->parent)) {
    p.x += w->x;
    p.y += w->y;
  }
  return p;
}

int System::desktopRows() { return std::max(frameDesktop_->cells().row - 1, 1); }

LONG System::desktopWidth() { return frameDesktop_->width(); }
LONG System::desktopHeight() { return frameDesktop_->height(); }
int System::screenCols() { return std::max(frameDesktop_->cells().col, 1); }

// Pixels count upwards from the bottom, rows downwards from the top, so the upper edge becomes
// row0. Partly covered cells count as covered. With 24 rows and cells 16 high, a window at y 16
// with height 40 has rb0 = 1 and rb1 = 4, hence rows 20 up to but not including 23.
CellRect System::cellRect(HWND hwnd) {
  int rows = desktopRows();
  if (hwnd == HWND_DESKTOP) return CellRect{0, 0, screenCols(), rows};
  Window* w = window(hwnd);
  if (w == nullptr) return CellRect{};
  POINTL o = desktopOrigin(hwnd);
  LONG rb0 = floorDiv(o.y, kCellHeight);
  LONG rb1 = ceilDiv(o.y + w->cy, kCellHeight);
  return CellRect{static_cast<int>(floorDiv(o.x, kCellWidth)), rows - static_cast<int>(rb1),
                  static_cast<int>(ceilDiv(o.x + w->cx, kCellWidth)), rows - static_cast<int>(rb0)};
}

// Clips to each ancestor up to the desktop. Siblings lying on top are not taken into account.
CellRect System::visibleRect(HWND hwnd) {
  CellRect r = cellRect(hwnd);
  for (Window* w = window(hwnd); w != nullptr && w->hwnd != HWND_DESKTOP; w = window(w->parent)) {
    r = r.intersect(cellRect(w->parent));
  }
  return r;
}

HWND System::topLevel(HWND hwnd) {
  Window* w = window(hwnd);
  while (w != nullptr && w->parent != HWND_DESKTOP) w = window(w->parent);
  return w == nullptr ? 0 : w->hwnd;
}

// The live list, bottom window first. Copy it before activating or destroying anything, since both
// change it.
const std::vector<HWND>& System::topLevels() { return window(HWND_DESKTOP)->children; }

void System::bringToTop(HWND frame) {
  Window* desktop = window(HWND_DESKTOP);
  auto it = std::find(desktop->children.begin(), desktop->children.end(), frame);
  if (it == desktop->children.end()) return;
  desktop->children.erase(it);
  desktop->children.push_back(frame);
  dirty_ = true;
}

// True only if the window and each ancestor up to the desktop are visible; a chain that breaks off
// earlier counts as hidden.
bool System::shown(HWND hwnd) {
  for (Window* w = window(hwnd); w != nullptr; w = window(w->parent)) {
    if ((w->style & WS_VISIBLE) == 0) return false;
    if (w->hwnd == HWND_DESKTOP) return true;
  }
  return false;
}

// A target in another frame is not focused directly: it is stored as that frame's remembered item,
// and activate reads it back and calls here again, now with top equal to active_, which ends the
// recursion. Zero, the desktop or an unknown handle clears the focus.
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
  // The procedure losing the focus may have moved it elsewhere, so the gain is announced only if
  // it still holds.
  if (hwnd != 0 && focus_ == hwnd) send(hwnd, WM_SETFOCUS, MPFROMHWND(old), MPFROMLONG(TRUE));
  dirty_ = true;
}

void System::activate(HWND frame) {
  if (window(frame) == nullptr || frame == HWND_DESKTOP) return;
  frame = topLevel(frame);
  bringToTop(frame);
  if (frame != active_) {
    HWND old = active_;
    // Changed before the messages go out, so that a setFocus from their handlers sees the new
    // frame as active and does not activate it again.
    active_ = frame;
    if (old != 0) send(old, WM_ACTIVATE, MPFROMLONG(FALSE), MPFROMHWND(frame));
    send(frame, WM_ACTIVATE, MPFROMLONG(TRUE), MPFROMHWND(old));
  }
  HWND f = hooks_.savedFocus != nullptr ? hooks_.savedFocus(frame) : 0;
  Window* fw = window(f);
  // The frame takes the focus itself when the remembered item is gone, belongs to another frame,
  // is disabled or hidden, or when the frame is minimised.
  if (fw == nullptr || topLevel(f) != frame || (fw->style & WS_DISABLED) != 0 || !shown(f) ||
      (window(frame)->style & WS_MINIMIZED) != 0) {
    f = frame;
  }
  setFocus(f);
  dirty_ = true;
}

// Tries the top-level windows from the top down, passing over hidden and disabled ones but not
// minimised ones. If none is left, nothing is active and the focus is cleared; `except` gets no
// deactivation message.
void System::activateNext(HWND except) {
  const std::vector<HWND> tops = topLevels();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* w = window(*it);
    if (*it == except || w == nullptr) continue;
    if ((w->style & WS_VISIBLE) == 0 || (w->style & WS_DISABLED) != 0) continue;
    activate(*it);
    return;
  }
  HWND old = active_;
  active_ = 0;
  if (old != 0 && old != except) send(old, WM_ACTIVATE, MPFROMLONG(FALSE), MPVOID);
  setFocus(0);
}

// Paints a window before its children, and children from bottom to top, so that later ones cover
// earlier ones. The clip shrinks at each level. Only the children's WS_VISIBLE is tested here, so
// the caller has to check that of the first window.
void System::paintTree(HWND hwnd, const PixelRect& clip, Canvas* canvas) {
  const PixelRect r = metrics_->place(hwnd).intersect(clip);
  if (r.empty()) return;
  PaintSpace space;
  space.hwnd = hwnd;
  POINTL o = desktopOrigin(hwnd);
  space.originX = o.x;
  space.originY = o.y;
  space.clip = r;
  space.canvas = canvas;
  spaces_[0] = space;  // the space WinBeginPaint of this paint hands out
  send(hwnd, WM_PAINT, MPVOID, MPVOID);
  spaces_.erase(0);
  // Looked up again because the procedure may have destroyed the window while painting.
  Window* w = window(hwnd);
  if (w == nullptr) return;
  std::vector<HWND> children = w->children;
  for (HWND child : children) {
    Window* c = window(child);
    if (c != nullptr && (c->style & WS_VISIBLE) != 0) paintTree(child, r, canvas);
  }
}

// Prefers the first switch list entry that is a top-level window, then the lowest top-level window
// without an owner.
HWND System::programWindow() {
  for (const SwitchEntry& entry : switches_) {
    Window* w = window(entry.data.hwnd);
    if (w != nullptr && w->parent == HWND_DESKTOP) return entry.data.hwnd;
  }
  for (HWND top : topLevels()) {
    Window* w = window(top);
    if (w != nullptr && w->owner == 0) return top;
  }
  return 0;
}

HPS System::beginPaint(HWND hwnd) {
  if (window(hwnd) == nullptr) return 0;
  PaintSpace space;
  // Slot 0 is filled only while paintTree sends WM_PAINT. For that window its clip and canvas are
  // copied; any other gets a space clipped to its visible cells, or an empty clip if it is not
  // shown.
  auto current = spaces_.find(0);
  if (current != spaces_.end() && current->second.hwnd == hwnd) {
    space = current->second;
  } else {
    space.hwnd = hwnd;
    POINTL o = desktopOrigin(hwnd);
    space.originX = o.x;
    space.originY = o.y;
    space.clip = shown(hwnd) ? cellArea(visibleRect(hwnd)) : PixelRect{};
  }
  HPS hps = ++lastSpace_;
  spaces_[hps] = space;
  return hps;
}

PaintSpace* System::space(HPS hps) {
  if (hps == 0) return nullptr;
  auto it = spaces_.find(hps);
  return it == spaces_.end() ? nullptr : &it->second;
}

void System::render() {
  frameDesktop_->render();
  // Cleared last, so that marks made by the painting itself do not cause another round.
  dirty_ = false;
}

void System::openTracker(std::unique_ptr<Tracker> tracker) {
  // The old tracker may be the one whose key or mouse call led here, so it is parked instead of
  // freed. It goes at the next input event or when another tracker is opened.
  closing_ = std::move(tracker_);
  tracker_ = std::move(tracker);
  dirty_ = true;
}

void System::dispatchInput(const InputEvent& event) {
  // A dead tracker has to go first, or it would swallow this event.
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
  // The shell sees each key first and consumes it by returning true.
  if (hooks_.shellKey != nullptr && hooks_.shellKey(active_, key)) return;
  HWND target = focus_ != 0 ? focus_ : active_;
  if (target == 0) return;
  MPARAM mp1, mp2;
  charParams(key, mp1, mp2);
  post(target, WM_CHAR, mp1, mp2);
}

// Searches from the topmost child down and descends into the first visible one under the point.
// Disabled windows are found too, so press drops such a click instead of passing it to what lies
// behind. `hwnd` must exist.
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
  if (top != active_) activate(top);
  // Searched after activating, since the procedures run by that may have changed the windows.
  const HWND target = hitTest(top, x, y);
  Window* t = window(target);
  if (t == nullptr || (t->style & WS_DISABLED) != 0) return;
  const POINTL p = metrics_->windowPoint(target, x, y);
  if (button == 1) {
    post(target, WM_BUTTON1DOWN, MPFROM2SHORT(p.x, p.y), MPVOID);
  } else {
    // Buttons other than 1 count as wheel steps: 5 is down (+1), the rest up (-1).
    post(target, WM_WHEEL, MPFROM2SHORT(p.x, p.y), MPFROMLONG(button == 5 ? 1 : -1));
  }
}

void System::showTip(const std::string& text) { frameDesktop_->showTip(text); }
void System::capturePointer(HWND hwnd) { frameDesktop_->capturePointer(hwnd); }
void System::startDrag(HWND frame, int col, int row) { frameDesktop_->startDrag(frame, col, row); }

}  // namespace volsum::pm
