#include "platform/pm/system.h"

#include <algorithm>

#include "platform/pm/desktop.h"
#include "platform/pm/desktop_lines.h"
#include "platform/pm/dialog.h"
#include "platform/pm/dialog_layout.h"
#include "platform/pm/frame.h"
#include "platform/pm/frame_data.h"
#include "platform/pm/frame_desktop.h"
#include "platform/pm/key_table.h"
#include "platform/pm/painter.h"
#include "platform/pm/pixel_painter.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/shell.h"
#include "platform/pm/surface.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {
namespace {

System* gSystem = nullptr;

MRESULT EXPENTRY desktopProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CHAR) return MRFROMLONG(FALSE);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A line of text broken into lines no wider than `width` pixels: at the last space that
// fits, or inside a word wider than the whole width.
std::vector<std::u32string> wrapToWidth(DesktopWindows& windows, const FontRequest& font,
                                        std::u32string_view text, int width) {
  std::vector<std::u32string> out;
  for (;;) {
    if (text.size() <= 1 || windows.textWidth(font, text) <= width) {
      out.emplace_back(text);
      return out;
    }
    std::size_t fit = 1;  // at least a character a line
    while (fit < text.size() && windows.textWidth(font, text.substr(0, fit + 1)) <= width) ++fit;
    const std::size_t space = text.rfind(U' ', fit);
    std::size_t next = fit;
    if (space != std::u32string_view::npos && space > 0) {
      out.emplace_back(text.substr(0, space));
      next = space;
    } else {
      out.emplace_back(text.substr(0, fit));
    }
    while (next < text.size() && text[next] == U' ') ++next;
    if (next >= text.size()) return out;
    text = text.substr(next);
  }
}

}  // namespace

System* currentSystem() { return gSystem; }
void setCurrentSystem(System* system) { gSystem = system; }

CellRect CellRect::intersect(const CellRect& o) const {
  return CellRect{std::max(col0, o.col0), std::max(row0, o.row0), std::min(col1, o.col1),
                  std::min(row1, o.row1)};
}

System::System(std::unique_ptr<Device> device)
    : device_(std::move(device)),
      desktopWindows_(device_->desktopWindows()),
      metrics_(makeSurfaceMetrics(*device_)),
      frameDesktop_(desktopWindows_ != nullptr ? makeManagedDesktop(*desktopWindows_)
                                               : makeDrawnDesktop()) {
  registerClass(WC_FRAME, frameProc);
  registerClass(WC_BUTTON, buttonProc);
  registerClass(WC_STATIC, staticProc);
  registerClass(WC_LISTBOX, listBoxProc);
  registerClass(WC_SLIDER, sliderProc);
  registerClass(WC_MENU, menuProc);
  registerClass(WC_TITLEBAR, frameControlProc);
  registerClass(WC_MINMAX, frameControlProc);
  auto desktop = std::make_unique<Window>();
  desktop->hwnd = HWND_DESKTOP;
  desktop->className = "@Desktop";
  desktop->proc = desktopProc;
  desktop->style = WS_VISIBLE;
  windows_[HWND_DESKTOP] = std::move(desktop);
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

Window* System::window(HWND hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

PFNWP System::classProc(const std::string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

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
  w->destroying = true;
  send(hwnd, WM_DESTROY, MPVOID, MPVOID);
  std::vector<HWND> children = w->children;
  for (HWND child : children) destroy(child);
  w = window(hwnd);
  if (Window* p = window(w->parent)) {
    std::erase(p->children, hwnd);
  }
  for (auto& [handle, other] : windows_) {
    if (other->owner == hwnd) other->owner = 0;
  }
  std::erase(iconSlots_, hwnd);
  std::erase_if(switches_, [hwnd](const SwitchEntry& e) { return e.data.hwnd == hwnd; });
  for (auto it = spaces_.begin(); it != spaces_.end();) {
    it = it->second.hwnd == hwnd ? spaces_.erase(it) : std::next(it);
  }
  forgetDialogLayout(hwnd);
  frameDesktop_->forget(hwnd);
  if (focusedWindow_ == hwnd) focusedWindow_ = 0;
  if (capture_ == hwnd) capture_ = 0;
  bool wasActive = active_ == hwnd;
  if (focus_ == hwnd) focus_ = 0;
  if (wasActive) active_ = 0;
  windows_.erase(hwnd);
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
  queue_.push_back(q);
  return true;
}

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

POINTL System::desktopOrigin(HWND hwnd) {
  POINTL p{0, 0};
  for (Window* w = window(hwnd); w != nullptr && w->hwnd != HWND_DESKTOP; w = window(w->parent)) {
    p.x += w->x;
    p.y += w->y;
  }
  return p;
}

int System::desktopRows() { return std::max(device_->size().row - 1, 1); }

LONG System::desktopWidth() {
  if (desktopWindows_ != nullptr) return std::max(desktopWindows_->screenWidth(), 1);
  return screenCols() * kCellWidth;
}

LONG System::desktopHeight() {
  if (desktopWindows_ != nullptr) return std::max(desktopWindows_->screenHeight(), 1);
  return desktopRows() * kCellHeight;
}
int System::screenCols() { return std::max(device_->size().col, 1); }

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

HWND System::topLevel(HWND hwnd) {
  Window* w = window(hwnd);
  while (w != nullptr && w->parent != HWND_DESKTOP) w = window(w->parent);
  return w == nullptr ? 0 : w->hwnd;
}

const std::vector<HWND>& System::topLevels() { return window(HWND_DESKTOP)->children; }

void System::bringToTop(HWND frame) {
  Window* desktop = window(HWND_DESKTOP);
  auto it = std::find(desktop->children.begin(), desktop->children.end(), frame);
  if (it == desktop->children.end()) return;
  desktop->children.erase(it);
  desktop->children.push_back(frame);
  dirty_ = true;
}

bool System::shown(HWND hwnd) {
  for (Window* w = window(hwnd); w != nullptr; w = window(w->parent)) {
    if ((w->style & WS_VISIBLE) == 0) return false;
    if (w->hwnd == HWND_DESKTOP) return true;
  }
  return false;
}

void System::setFocus(HWND hwnd) {
  if (window(hwnd) == nullptr || hwnd == HWND_DESKTOP) hwnd = 0;
  HWND top = hwnd == 0 ? 0 : topLevel(hwnd);
  if (top != 0 && (window(top)->style & WS_MINIMIZED) != 0) hwnd = top;  // an icon: no items
  // A frame remembers the item that had the focus, not itself (it has it while minimised).
  if (top != 0 && top != active_) {
    if (hwnd != top) rememberFocus(top, hwnd);
    activate(top);
    return;
  }
  if (hwnd == focus_) return;
  HWND old = focus_;
  focus_ = hwnd;
  if (top != 0 && hwnd != top) rememberFocus(top, hwnd);
  if (old != 0) send(old, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMLONG(FALSE));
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
  HWND f = savedFocus(frame);
  Window* fw = window(f);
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
  HWND old = active_;
  active_ = 0;
  if (old != 0 && old != except) send(old, WM_ACTIVATE, MPFROMLONG(FALSE), MPVOID);
  setFocus(0);
}

void System::paintTree(HWND hwnd, const CellRect& clip) {
  CellRect r = cellRect(hwnd).intersect(clip);
  if (r.empty()) return;
  PaintSpace space;
  space.hwnd = hwnd;
  POINTL o = desktopOrigin(hwnd);
  space.originX = o.x;
  space.originY = o.y;
  space.clip = r;
  spaces_[0] = space;  // the space WinBeginPaint of this paint hands out
  send(hwnd, WM_PAINT, MPVOID, MPVOID);
  spaces_.erase(0);
  Window* w = window(hwnd);
  if (w == nullptr) return;
  std::vector<HWND> children = w->children;
  for (HWND child : children) {
    Window* c = window(child);
    if (c != nullptr && (c->style & WS_VISIBLE) != 0) paintTree(child, r);
  }
}

void System::paintPixels(HWND hwnd, Canvas& canvas, LONG frameHeight, const PixelRect& clip) {
  Window* w = window(hwnd);
  if (w == nullptr) return;
  HWND top = topLevel(hwnd);
  POINTL o = desktopOrigin(hwnd), frame = desktopOrigin(top);
  PaintSpace space;
  space.hwnd = hwnd;
  space.originX = o.x;
  space.originY = o.y;
  space.canvas = &canvas;
  space.left = static_cast<int>(o.x - frame.x);
  space.top = static_cast<int>(frameHeight - (o.y - frame.y) - w->cy);
  space.pixelClip =
      PixelRect{space.left, space.top, static_cast<int>(w->cx), static_cast<int>(w->cy)}.intersect(
          clip);
  if (space.pixelClip.empty()) return;
  spaces_[0] = space;
  send(hwnd, WM_PAINT, MPVOID, MPVOID);
  spaces_.erase(0);
  w = window(hwnd);
  if (w == nullptr) return;
  PixelRect inner = space.pixelClip;
  std::vector<HWND> children = w->children;
  for (HWND child : children) {
    Window* c = window(child);
    if (c != nullptr && (c->style & WS_VISIBLE) != 0)
      paintPixels(child, canvas, frameHeight, inner);
  }
}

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

FramePlacement System::placementOf(HWND frame) {
  Window* w = window(frame);
  FramePlacement p;
  p.x = static_cast<int>(w->x);
  p.y = static_cast<int>(desktopHeight() - w->y - w->cy);
  p.width = static_cast<int>(std::max<LONG>(w->cx, 1));
  p.height = static_cast<int>(std::max<LONG>(w->cy, 1));
  HWND owner = w->owner != 0 ? topLevel(w->owner) : 0;
  p.owner = owner;
  p.modal = owner != 0 && isDialog(frame);
  p.fixedSize = !hasSizeBorder(*w, frameFlagsOf(frame));
  p.minimizable = (frameFlagsOf(frame) & (FCF_MINBUTTON | FCF_HIDEBUTTON)) != 0;
  for (char32_t ch : decodeText(w->text)) appendUtf8(p.title, safeGlyph(ch));
  // A dialog without an icon of its own shows its owner's, as the task bar groups them.
  for (HWND f = frame; f != 0 && p.icons.empty(); f = window(f) != nullptr ? window(f)->owner : 0) {
    p.icons = pointerSizes(frameIcon(f));
  }
  return p;
}

void System::renderWindows() {
  Window* desktop = window(HWND_DESKTOP);
  desktop->cx = desktopWidth();
  desktop->cy = desktopHeight();
  cursor_.reset();
  std::vector<HWND> tops = topLevels();
  for (HWND top : tops) {
    Window* w = window(top);
    if (w == nullptr) continue;
    if ((w->style & WS_VISIBLE) == 0) {
      desktopWindows_->hide(top);
      continue;
    }
    if ((w->style & WS_MINIMIZED) != 0) continue;  // the window manager shows its icon
    FramePlacement placement = placementOf(top);
    // The desktop's notice goes in a strip below the program's window: there is no desktop
    // of the window system's own to show it.
    // Its lines are wrapped to the window's width, 4 pixels in from each side.
    std::vector<std::u32string> notice;
    if (top == programWindow()) {
      for (const std::string& line : desktopNotice()) {
        std::u32string chars;
        for (char32_t ch : decodeText(line)) chars.push_back(safeGlyph(ch));
        for (std::u32string& part :
             wrapToWidth(*desktopWindows_, kDialogFont, chars, placement.width - 8)) {
          notice.push_back(std::move(part));
        }
      }
    }
    const FontMetrics noticeFont = desktopWindows_->metrics(kDialogFont);
    const int strip =
        !notice.empty() ? static_cast<int>(notice.size()) * noticeFont.height() + 7 : 0;
    placement.height += strip;
    Canvas& canvas = desktopWindows_->draw(top, placement);
    paintPixels(top, canvas, w->cy, PixelRect{0, 0, placement.width, placement.height - strip});
    if (strip > 0) {
      const int y0 = placement.height - strip;
      canvas.setClip(PixelRect{0, y0, placement.width, strip});
      canvas.fill(PixelRect{0, y0, placement.width, strip}, kTipColor);
      canvas.fill(PixelRect{0, y0, placement.width, 1}, kTextColor);
      for (std::size_t i = 0; i < notice.size(); ++i) {
        canvas.text(4, y0 + 4 + static_cast<int>(i) * noticeFont.height() + noticeFont.ascent,
                    notice[i], kDialogFont, kTextColor);
      }
    }
    desktopWindows_->show(top);
  }
  drawTip();
  bool popup = tracker_ != nullptr && tracker_->hasPopup();
  if (popup) tracker_->drawWindows(*desktopWindows_);
  if (popupShown_ && !popup) desktopWindows_->hide(kPopupWindow);
  popupShown_ = popup;
  if (active_ != focusedWindow_ && active_ != 0 && window(active_) != nullptr &&
      (window(active_)->style & WS_MINIMIZED) == 0) {
    desktopWindows_->focus(active_);
    focusedWindow_ = active_;
  }
  dirty_ = false;
}

void System::frameEvent(const FrameEvent& event) {
  Window* w = window(event.frame);
  if (w == nullptr || w->parent != HWND_DESKTOP) return;
  switch (event.what) {
    case FrameEvent::What::Close:
      // A window the modal dialog disabled takes no close either.
      if ((w->style & WS_DISABLED) != 0) {
        device_->beep(1000, 100);
        return;
      }
      post(event.frame, WM_CLOSE, MPVOID, MPVOID);
      return;
    case FrameEvent::What::Minimized:
      if ((w->style & WS_MINIMIZED) == 0) {
        send(event.frame, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE),
             MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      }
      return;
    case FrameEvent::What::Restored:
      if ((w->style & WS_MINIMIZED) != 0) {
        restoreFrame(event.frame);
        focusedWindow_ = 0;
        // The modal dialog of a restored owner comes back with it.
        HWND target = event.frame;
        for (HWND top : topLevels()) {
          Window* t = window(top);
          if (t != nullptr && t->owner == event.frame && (t->style & WS_VISIBLE) != 0) target = top;
        }
        activate(target);
      }
      return;
    case FrameEvent::What::Moved:
      if ((w->style & WS_MINIMIZED) == 0) {
        w->x = event.x;
        w->y = desktopHeight() - event.y - w->cy;
      }
      return;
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
    space.clip = shown(hwnd) ? visibleRect(hwnd) : CellRect{};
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

void System::drawDesktop() {
  int cols = grid_.cols();
  int rows = desktopRows();
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) grid_.set(col, row, Cell{U' ', kWhite, kDesktopColor});
  }
  drawDesktopLines(*this);
  drawDesktopIcons(*this);
  std::string hint = tracker_ != nullptr ? tracker_->hint() : desktopHint();
  std::u32string chars = decodeText(hint);
  for (int col = 0; col < cols; ++col) {
    char32_t ch =
        col < static_cast<int>(chars.size()) ? chars[static_cast<std::size_t>(col)] : U' ';
    grid_.set(col, grid_.rows() - 1, Cell{ch, kTextColor, kDialogColor});
  }
}

void System::render() {
  if (desktopWindows_ != nullptr) {
    renderWindows();
    return;
  }
  CellPos size = device_->size();
  grid_.resize(std::max(size.col, 1), std::max(size.row, 1));
  cursor_.reset();
  Window* desktop = window(HWND_DESKTOP);
  desktop->cx = screenCols() * kCellWidth;
  desktop->cy = desktopRows() * kCellHeight;
  fitDialogsToScreen(*this);
  drawDesktop();
  std::vector<HWND> tops = topLevels();
  for (HWND top : tops) {
    Window* w = window(top);
    if (w != nullptr && (w->style & WS_VISIBLE) != 0 && (w->style & WS_MINIMIZED) == 0) {
      paintTree(top, cellRect(HWND_DESKTOP));
    }
  }
  if (tracker_ != nullptr) tracker_->draw(grid_);
  device_->present(grid_, cursor_);
  dirty_ = false;
}

void System::openTracker(std::unique_ptr<Tracker> tracker) {
  closing_ = std::move(tracker_);
  tracker_ = std::move(tracker);
  dirty_ = true;
}

void System::dispatchInput(const InputEvent& event) {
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
        routeMouse(event.mouse);
      }
      return;
    case InputEvent::Kind::Resize:
    case InputEvent::Kind::Redraw:
      dirty_ = true;
      return;
    case InputEvent::Kind::Frame:
      frameEvent(event.frame);
      dirty_ = true;
      return;
    default:
      return;
  }
}

void System::routeKey(const KeyEvent& key) {
  if (key.key == Key::Char && key.ctrl && !key.alt && lowerAscii(key.ch) == U'w') {
    openWindowList();
    return;
  }
  if (active_ != 0 && frameAccelerator(active_, key)) return;
  HWND target = focus_ != 0 ? focus_ : active_;
  if (target == 0) return;
  MPARAM mp1, mp2;
  charParams(key, mp1, mp2);
  post(target, WM_CHAR, mp1, mp2);
}

HWND System::hitTest(HWND hwnd, int col, int row) {
  Window* w = window(hwnd);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = window(*it);
    if (c == nullptr || (c->style & WS_VISIBLE) == 0) continue;
    if (visibleRect(*it).contains(col, row)) return hitTest(*it, col, row);
  }
  return hwnd;
}

HWND System::hitTestPixels(HWND hwnd, LONG x, LONG y) {
  Window* w = window(hwnd);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = window(*it);
    if (c == nullptr || (c->style & WS_VISIBLE) == 0) continue;
    if (x >= c->x && x < c->x + c->cx && y >= c->y && y < c->y + c->cy) {
      return hitTestPixels(*it, x - c->x, y - c->y);
    }
  }
  return hwnd;
}

void System::showTip(const std::string& text) {
  tipAsked_ = true;
  if (text == tip_.text && tip_.frame == pointer_.frame) return;
  tip_ = pointer_;
  tip_.text = text;
  dirty_ = true;
}

void System::drawTip() {
  Window* w = window(tip_.frame);
  const bool wanted = !tip_.text.empty() && w != nullptr && (w->style & WS_MINIMIZED) == 0 &&
                      (w->style & WS_VISIBLE) != 0 && tracker_ == nullptr;
  if (!wanted) {
    if (tipShown_) desktopWindows_->hide(kTipWindow);
    tipShown_ = false;
    return;
  }
  DesktopWindows& d = *desktopWindows_;
  const FontMetrics m = d.metrics(kTipFont);
  std::u32string chars;
  for (char32_t ch : decodeText(tip_.text)) chars.push_back(safeGlyph(ch));
  FramePlacement place;
  place.popup = true;
  place.owner = tip_.frame;
  place.width = d.textWidth(kTipFont, chars) + 2 * m.averageWidth;
  place.height = m.height() + 6;
  // Below and right of the pointer, on the screen.
  const int frameTop = static_cast<int>(desktopHeight() - w->y - w->cy);
  place.x = std::clamp(static_cast<int>(w->x) + tip_.x + 12, 0,
                       std::max(static_cast<int>(desktopWidth()) - place.width, 0));
  place.y = std::clamp(frameTop + tip_.y + 20, 0,
                       std::max(static_cast<int>(desktopHeight()) - place.height, 0));
  Canvas& c = d.draw(kTipWindow, place);
  const PixelRect whole{0, 0, place.width, place.height};
  c.setClip(whole);
  c.fill(whole, kTextColor);
  c.fill(PixelRect{1, 1, place.width - 2, place.height - 2}, kTipColor);
  c.text(m.averageWidth, 3 + m.ascent, chars, kTipFont, kTextColor);
  d.show(kTipWindow);
  tipShown_ = true;
}

void System::routePixelMouse(const MouseEvent& mouse) {
  if (capture_ != 0) {
    // The window that has the pointer gets its moves and the release, in its own coordinates
    // even outside it; the release ends the capture.
    const HWND target = capture_;
    Window* t = window(target);
    Window* f = window(mouse.frame);
    const bool release = mouse.button == 1 && !mouse.press;
    if (release || t == nullptr) capture_ = 0;
    if (t == nullptr || f == nullptr || topLevel(target) != mouse.frame) return;
    if (mouse.button == 0 && mouse.x < 0) return;  // the pointer left the window: it stays
    if (mouse.button != 0 && !release) return;
    const POINTL o = desktopOrigin(target), fo = desktopOrigin(mouse.frame);
    const LONG x = mouse.x - (o.x - fo.x), y = f->cy - 1 - mouse.y - (o.y - fo.y);
    const MPARAM at = MPFROM2SHORT(static_cast<SHORT>(std::clamp<LONG>(x, -32768, 32767)),
                                   static_cast<SHORT>(std::clamp<LONG>(y, -32768, 32767)));
    send(target, release ? WM_BUTTON1UP : WM_MOUSEMOVE, at, MPVOID);
    return;
  }
  if (mouse.button == 0) {
    // The pointer moved (or left the window: no frame): the window under it may show a tip.
    pointer_ = Tip{"", mouse.frame, mouse.x, mouse.y};
    tipAsked_ = false;
    Window* f = window(mouse.frame);
    if (f != nullptr && f->parent == HWND_DESKTOP && mouse.x >= 0) {
      LONG x = mouse.x, y = f->cy - 1 - mouse.y;
      HWND target = hitTestPixels(mouse.frame, x, y);
      POINTL o = desktopOrigin(target), fo = desktopOrigin(mouse.frame);
      send(target, WM_MOUSEMOVE, MPFROM2SHORT(x - (o.x - fo.x), y - (o.y - fo.y)), MPVOID);
    }
    if (!tipAsked_ && !tip_.text.empty()) {
      tip_ = Tip{};
      dirty_ = true;
    }
    return;
  }
  if (!tip_.text.empty()) {
    tip_ = Tip{};  // a click puts the tip away
    dirty_ = true;
  }
  if (!mouse.press || mouse.button == 2 || mouse.button == 3) return;
  Window* w = window(mouse.frame);
  if (w == nullptr || w->parent != HWND_DESKTOP || (w->style & WS_VISIBLE) == 0) return;
  if ((w->style & WS_DISABLED) != 0) return;  // the owner of a modal dialog takes no clicks
  if (mouse.frame != active_) activate(mouse.frame);
  // Window coordinates have their origin at the lower left.
  LONG x = mouse.x, y = w->cy - 1 - mouse.y;
  HWND target = hitTestPixels(mouse.frame, x, y);
  Window* t = window(target);
  if ((t->style & WS_DISABLED) != 0) return;
  POINTL o = desktopOrigin(target), f = desktopOrigin(mouse.frame);
  x -= o.x - f.x;
  y -= o.y - f.y;
  if (mouse.button == 1) {
    post(target, WM_BUTTON1DOWN, MPFROM2SHORT(x, y), MPVOID);
  } else {
    post(target, WM_WHEEL, MPFROM2SHORT(x, y), MPFROMLONG(mouse.button == 5 ? 1 : -1));
  }
}

void System::routeMouse(const MouseEvent& mouse) {
  if (mouse.frame != 0) {
    routePixelMouse(mouse);
    return;
  }
  if (!mouse.press && mouse.button == 1 && drag_.frame != 0) {
    // A title bar dragged: the frame moves by as many cells as the pointer did.
    Window* w = window(drag_.frame);
    if (w != nullptr && (w->style & (WS_MINIMIZED | WS_MAXIMIZED)) == 0) {
      w->x += (mouse.col - drag_.col) * kCellWidth;
      w->y -= (mouse.row - drag_.row) * kCellHeight;
      send(drag_.frame, WM_MOVE, MPVOID, MPVOID);
    }
    drag_ = Drag{};
    return;
  }
  if (mouse.press && mouse.button == 1) drag_ = Drag{};
  if (!mouse.press || mouse.button == 2 || mouse.button == 3) return;
  for (int i = 0; i < static_cast<int>(iconSlots_.size()); ++i) {
    if (iconSlotRect(*this, i).contains(mouse.col, mouse.row) && mouse.button == 1) {
      HWND frame = iconSlots_[static_cast<std::size_t>(i)];
      if ((window(frame)->style & WS_DISABLED) != 0) return;
      activate(frame);
      openSystemMenu(frame);
      return;
    }
  }
  const std::vector<HWND> tops = topLevels();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* w = window(*it);
    if (w == nullptr || (w->style & WS_VISIBLE) == 0 || (w->style & WS_MINIMIZED) != 0) continue;
    if (!visibleRect(*it).contains(mouse.col, mouse.row)) continue;
    if ((w->style & WS_DISABLED) != 0) return;  // the owner of a modal dialog takes no clicks
    if (*it != active_) activate(*it);
    HWND target = hitTest(*it, mouse.col, mouse.row);
    Window* t = window(target);
    if ((t->style & WS_DISABLED) != 0) return;
    POINTL o = desktopOrigin(target);
    LONG x = mouse.col * kCellWidth + kCellWidth / 2 - o.x;
    LONG y = (desktopRows() - 1 - mouse.row) * kCellHeight + kCellHeight / 2 - o.y;
    if (mouse.button == 1) {
      post(target, WM_BUTTON1DOWN, MPFROM2SHORT(x, y), MPVOID);
    } else {
      post(target, WM_WHEEL, MPFROM2SHORT(x, y), MPFROMLONG(mouse.button == 5 ? 1 : -1));
    }
    return;
  }
}

}  // namespace volsum::pm
