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
  w->destroying = true;
  send(hwnd, WM_DESTROY, MPVOID, MPVOID);
  std::vector<HWND> children = w->children;
  for (HWND child : children) destroy(child);
  shell_.forget(hwnd);
  for (auto it = spaces_.begin(); it != spaces_.end();) {
    it = it->second.hwnd == hwnd ? spaces_.erase(it) : std::next(it);
  }
  if (hooks_.forget != nullptr) hooks_.forget(hwnd);
  frameDesktop_->forget(hwnd);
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
  // A paint changes nothing, and a pointer moving over a window only what it asks for (a tip).
  if (msg != WM_PAINT && msg != WM_MOUSEMOVE) dirty_ = true;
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

bool System::getMessage(QMSG& msg) {
  for (;;) {
    if (queue_.pop(msg)) return msg.msg != WM_QUIT;
    if (queue_.quitting()) {
      msg = QMSG{};
      msg.msg = WM_QUIT;
      return false;
    }
    if (dirty_) render();
    InputEvent e = device_->waitEvent();
    closing_.reset();
    if (e.kind == InputEvent::Kind::End) {
      queue_.quit();
      continue;
    }
    dispatchInput(e);
  }
}

int System::desktopRows() { return std::max(frameDesktop_->cells().row - 1, 1); }

LONG System::desktopWidth() { return frameDesktop_->width(); }
LONG System::desktopHeight() { return frameDesktop_->height(); }
int System::screenCols() { return std::max(frameDesktop_->cells().col, 1); }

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

CellRect System::visibleRect(HWND hwnd) {
  CellRect r = cellRect(hwnd);
  for (Window* w = window(hwnd); w != nullptr && w->hwnd != HWND_DESKTOP; w = window(w->parent)) {
    r = r.intersect(cellRect(w->parent));
  }
  return r;
}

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
  Window* w = window(hwnd);
  if (w == nullptr) return;
  std::vector<HWND> children = w->children;
  for (HWND child : children) {
    Window* c = window(child);
    if (c != nullptr && (c->style & WS_VISIBLE) != 0) paintTree(child, r, canvas);
  }
}

HPS System::beginPaint(HWND hwnd) {
  if (window(hwnd) == nullptr) return 0;
  PaintSpace space;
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
  dirty_ = false;
}

}  // namespace volsum::pm
