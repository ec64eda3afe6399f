// The window system's places and paints: where windows lie in cells, the presentation spaces,
// and the one paint of the window tree that the frames' desktop renders with.

#include <algorithm>

#include "platform/pm/window_system/frame_desktop.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system.h"

namespace volsum::pm {

// One row fewer than the device has, and at least 1 even on a tiny screen: 30 rows give a desktop
// of 29.
int System::desktopRows() { return std::max(frameDesktop_->cells().row - 1, 1); }

LONG System::desktopWidth() { return frameDesktop_->width(); }
LONG System::desktopHeight() { return frameDesktop_->height(); }
int System::screenCols() { return std::max(frameDesktop_->cells().col, 1); }

// Turns a window's pixels, with y counted up from the bottom, into cells with rows counted down
// from the top. Floor and ceiling make a partly covered cell count as covered. With 29 rows and
// 16-pixel cells, y 32 and height 48 give rb0 = 2 and rb1 = 5, so rows 24 up to but not including
// 27. An unknown window gives an empty rectangle.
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
  // Each ancestor up to the desktop cuts the rectangle further, so a child cannot reach outside
  // its parents.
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
  // Key 0 marks the paint in progress and is no valid HPS: space() refuses it.
  spaces_[0] = space;  // the space WinBeginPaint of this paint hands out
  send(hwnd, WM_PAINT, MPVOID, MPVOID);
  spaces_.erase(0);
  // Looked up only after WM_PAINT, whose handler may have destroyed the window.
  Window* w = window(hwnd);
  if (w == nullptr) return;
  // A copy, since a child's paint may change the list. Children are kept bottom to top, so the
  // topmost is painted last.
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
  // Only the window being painted gets the prepared space with its canvas; others get one built
  // from their own position, with an empty clip if they are not shown.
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
