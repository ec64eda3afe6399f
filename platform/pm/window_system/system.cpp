// The window system: its parts (the window tree, the message queue, the shell state, the
// frames' desktop, the surface metrics) put together, windows created and destroyed, and the
// messages sent, posted and waited for. Focus, paints and input are in system_*.cpp.

#include "platform/pm/window_system/system.h"

#include <algorithm>

#include "platform/pm/window_system/frame_desktop.h"
#include "platform/pm/window_system/key_table.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {
namespace {

// Creates and destroys windows and runs the message loop over the state that the whole window
// system shares. `send` calls a window procedure at once, while `post` only queues. `getMessage`
// empties the queue first, then turns due timers into messages, then draws if `dirty_` is set, and
// only then waits on the device; `dispatchInput` turns the event into new work and the loop starts
// again. Changes therefore just set `dirty_`, and many of them share one picture.
System* gSystem = nullptr;

MRESULT EXPENTRY desktopProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CHAR) return MRFROMLONG(FALSE);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

System* currentSystem() { return gSystem; }
void setCurrentSystem(System* system) { gSystem = system; }

CellRect CellRect::intersect(const CellRect& o) const {
  return CellRect{std::max(col0, o.col0), std::max(row0, o.row0), std::min(col1, o.col1),
                  std::min(row1, o.row1)};
}

// Members are initialised in the order the class declares them, so `device_` is ready when
// `metrics_` is made from it. The frame desktop receives `*this`, so it is made in the body, once
// the tree and the queue exist.
System::System(std::unique_ptr<Device> device, const SystemHooks& hooks)
    : hooks_(hooks),
      device_(std::move(device)),
      metrics_(makeSurfaceMetrics(*device_)),
      tree_(desktopProc) {
  frameDesktop_ = makeFrameDesktop(*this, *device_);
  registerClass(WC_FRAME, frameProc);
  registerClass(WC_BUTTON, buttonProc);
  registerClass(WC_STATIC, staticProc);
  registerClass(WC_LISTBOX, listBoxProc);
  registerClass(WC_SLIDER, sliderProc);
  registerClass(WC_MENU, menuProc);
  registerClass(WC_TITLEBAR, frameControlProc);
  registerClass(WC_MINMAX, frameControlProc);
}

// Trackers go first, while the windows they refer to still exist. The top-level windows are then
// destroyed from the topmost down, over a copy of the list, because destroying changes the tree.
System::~System() {
  tracker_.reset();
  closing_.reset();
  Window* desktop = window(HWND_DESKTOP);
  if (desktop != nullptr) {
    std::vector<HWND> tops = desktop->children;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) destroy(*it);
  }
}

HWND System::create(HWND parent, const std::string& className, const std::string& text, ULONG style,
                    LONG x, LONG y, LONG cx, LONG cy, HWND owner, USHORT id, const void* ctlData,
                    const std::vector<PresParam>* presParams) {
  Window* p = window(parent);
  PFNWP proc = tree_.classProc(className);
  if (p == nullptr || proc == nullptr) return 0;
  auto w = std::make_unique<Window>();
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
  const HWND hwnd = tree_.add(std::move(w));
  // The window is already in the tree here, so its procedure can look it up and create children
  // during WM_CREATE. A non-null reply refuses the creation, and the window then gets WM_DESTROY
  // as well.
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
  // Set before WM_DESTROY is sent, so a procedure that destroys its own window again returns at
  // the check above instead of recursing.
  w->destroying = true;
  send(hwnd, WM_DESTROY, MPVOID, MPVOID);
  std::vector<HWND> children = w->children;
  for (HWND child : children) destroy(child);
  shell_.forget(hwnd);
  for (auto it = spaces_.begin(); it != spaces_.end();) {
    it = it->second.hwnd == hwnd ? spaces_.erase(it) : std::next(it);
  }
  if (hooks_.forget != nullptr) hooks_.forget(hwnd);
  std::erase_if(timers_, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
  frameDesktop_->forget(hwnd);
  // Focus and activation are cleared directly, without messages to the dying window. The next
  // window is activated only after the removal, so this one can't be chosen again.
  bool wasActive = active_ == hwnd;
  if (focus_ == hwnd) focus_ = 0;
  if (wasActive) active_ = 0;
  tree_.remove(hwnd);
  if (wasActive) activateNext(0);
  dirty_ = true;
}

MRESULT System::send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = window(hwnd);
  if (w == nullptr || w->proc == nullptr) return nullptr;
  // A paint changes nothing, and a pointer moving over a window or a timer's tick only what it
  // asks for (a tip; what the messages it sends change).
  if (msg != WM_PAINT && msg != WM_MOUSEMOVE && msg != WM_TIMER) dirty_ = true;
  return w->proc(hwnd, msg, mp1, mp2);
}

bool System::post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_QUIT && window(hwnd) == nullptr) return false;
  QMSG q{};
  q.hwnd = hwnd;
  q.msg = msg;
  q.mp1 = mp1;
  q.mp2 = mp2;
  queue_.push(q);
  return true;
}

bool System::startTimer(HWND hwnd, ULONG id, ULONG intervalMs) {
  if (id == 0 || hwnd == HWND_DESKTOP || window(hwnd) == nullptr) return false;
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // A running timer with the same id is restarted in place: it takes the new interval and a new
  // order number, so it goes behind others due at the same moment.
  if (it == timers_.end()) it = timers_.insert(timers_.end(), Timer{hwnd, id, 0, 0, 0});
  it->interval = intervalMs;
  it->due = device_->clockMs() + intervalMs;
  it->order = ++timersStarted_;
  return true;
}

bool System::stopTimer(HWND hwnd, ULONG id) {
  return std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) > 0;
}

bool System::postDueTimers() {
  if (timers_.empty()) return false;
  const std::int64_t now = device_->clockMs();
  // These pointers into `timers_` hold only while nothing is added or erased; `post` merely
  // queues, so no window procedure runs inside the loop.
  std::vector<Timer*> due;
  for (Timer& t : timers_) {
    if (t.due <= now) due.push_back(&t);
  }
  std::sort(due.begin(), due.end(), [](const Timer* a, const Timer* b) {
    return a->due != b->due ? a->due < b->due : a->order < b->order;
  });
  for (Timer* t : due) {
    post(t->hwnd, WM_TIMER, MPFROMLONG(t->id), MPVOID);
    // From now, not from when it was due: a wait that overran makes one message, not a burst.
    t->due = now + std::max<std::int64_t>(t->interval, 1);
  }
  return !due.empty();
}

int System::timeUntilNextTimer() {
  if (timers_.empty()) return -1;
  std::int64_t next = timers_.front().due;
  for (const Timer& t : timers_) next = std::min(next, t.due);
  const std::int64_t wait = next - device_->clockMs();
  // An overdue timer gives 0. The cap of one day, 86,400,000 ms, fits an int; a longer wait just
  // times out and is computed again.
  return static_cast<int>(std::clamp<std::int64_t>(wait, 0, 24 * 60 * 60 * 1000));
}

bool System::getMessage(QMSG& msg) {
  for (;;) {
    if (queue_.pop(msg)) return msg.msg != WM_QUIT;
    if (queue_.quitting()) {
      msg = QMSG{};
      msg.msg = WM_QUIT;
      return false;
    }
    // A timer's message comes only when no other message waits, and before the next input.
    if (postDueTimers()) continue;
    if (dirty_) render();
    InputEvent e = device_->waitEvent(timeUntilNextTimer());
    // A tracker may close itself inside its own `key` or `mouse` call, so it is kept in `closing_`
    // until that call has returned and is freed here, before the next event is dispatched.
    closing_.reset();
    if (e.kind == InputEvent::Kind::End) {
      queue_.quit();
      continue;
    }
    if (e.kind == InputEvent::Kind::Timeout) continue;
    dispatchInput(e);
  }
}

}  // namespace volsum::pm
