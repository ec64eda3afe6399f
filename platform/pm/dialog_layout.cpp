#include "platform/pm/dialog_layout.h"

#include <algorithm>
#include <map>

#include "platform/pm/frame.h"
#include "platform/pm/pm_win.h"

namespace volsum::pm {
namespace {

constexpr LONG kPixelsPerUnit = 2;
constexpr LONG kUnitsPerCol = kCellWidth / kPixelsPerUnit;
constexpr LONG kUnitsPerRow = kCellHeight / kPixelsPerUnit;
// Coarser than this a column would swallow whole characters of the controls' spacing.
constexpr LONG kCoarsestUnitsPerCol = 2 * kUnitsPerCol;

LONG roundDiv(LONG a, LONG b) { return floorDiv(2 * a + b, 2 * b); }

struct Record {
  DialogTemplate shape;  // the template's geometry (its texts are not used again)
  std::vector<HWND> items;
  bool onDesktop = false;
  CellPos screen;
};

std::map<HWND, Record>& records() {
  static std::map<HWND, Record> stored;
  return stored;
}

void place(HWND hwnd, const PixelBox& box) {
  Window* w = currentSystem()->window(hwnd);
  if (w == nullptr) return;
  w->x = box.x;
  w->y = box.y;
  w->cx = std::max<LONG>(box.cx, 0);
  w->cy = std::max<LONG>(box.cy, 0);
}

// The frame's own controls follow its top and right edges.
void followFrame(HWND frame, LONG dx, LONG dy) {
  System* s = currentSystem();
  if (Window* bar = s->window(WinWindowFromID(frame, FID_TITLEBAR))) {
    bar->y += dy;
    bar->cx = std::max<LONG>(bar->cx + dx, 0);
  }
  if (Window* minMax = s->window(WinWindowFromID(frame, FID_MINMAX))) {
    minMax->x += dx;
    minMax->y += dy;
  }
}

void relayout(HWND frame, Record& r, CellPos screen) {
  System* s = currentSystem();
  Window* w = s->window(frame);
  r.screen = screen;
  if (w == nullptr || (w->style & WS_MAXIMIZED) != 0) return;
  DialogGeometry g = layoutDialog(r.shape, screen.col, screen.row, r.onDesktop);
  LONG dx = g.frame.cx - w->cx, dy = g.frame.cy - w->cy;
  place(frame, g.frame);
  followFrame(frame, dx, dy);
  for (std::size_t i = 0; i < r.items.size() && i < g.controls.size(); ++i) {
    if (r.items[i] != 0 && s->window(r.items[i]) != nullptr) place(r.items[i], g.controls[i]);
  }
  if (dx != 0 || dy != 0) {
    s->send(frame, WM_SIZE, MPVOID,
            MPFROM2SHORT(static_cast<SHORT>(g.frame.cx), static_cast<SHORT>(g.frame.cy)));
  }
  s->invalidate();
}

}  // namespace

DialogGeometry layoutDialog(const DialogTemplate& t, int cols, int rows, bool onDesktop) {
  DialogGeometry g;
  LONG interiorRows = ceilDiv(std::max<LONG>(t.cy, 0), kUnitsPerRow);
  g.frame.cy = (interiorRows + 2) * kCellHeight;
  g.frame.y = floorDiv(t.y * kPixelsPerUnit, kCellHeight) * kCellHeight;
  LONG deskHeight = static_cast<LONG>(rows) * kCellHeight;
  // Too high for the screen: down until the title bar is on the top row, even when that cuts
  // off the frame's bottom.
  if (onDesktop && g.frame.y + g.frame.cy > deskHeight) g.frame.y = deskHeight - g.frame.cy;

  LONG naturalCols = ceilDiv(std::max<LONG>(t.cx, 0), kUnitsPerCol);
  LONG screenWidth = static_cast<LONG>(cols) * kCellWidth;
  bool fitted = onDesktop && t.cx > 0 && (naturalCols + 2) * kCellWidth > screenWidth;
  LONG interiorCols = naturalCols;
  if (fitted) {
    interiorCols = std::max<LONG>(cols - 2, ceilDiv(t.cx, kCoarsestUnitsPerCol));
    g.frame.x = 0;
  } else {
    g.frame.x = floorDiv(t.x * kPixelsPerUnit, kCellWidth) * kCellWidth;
  }
  g.frame.cx = (interiorCols + 2) * kCellWidth;
  if (onDesktop && !fitted && g.frame.x + g.frame.cx > screenWidth) {
    g.frame.x = std::max<LONG>(screenWidth - g.frame.cx, 0);
  }

  // Columns of a dialog-unit position: a monotone map, so controls apart in the template stay
  // apart (touching at most) at any scale.
  auto colOf = [&](LONG units) { return roundDiv(units * interiorCols, t.cx); };
  for (const ControlTemplate& c : t.controls) {
    PixelBox box;
    box.y = c.y * kPixelsPerUnit + kFrameInsetY;
    box.cy = c.cy * kPixelsPerUnit;
    if (fitted) {
      LONG col0 = colOf(c.x), col1 = colOf(c.x + c.cx);
      if (col1 == col0 && c.cx > 0) ++col1;  // a control never vanishes
      box.x = col0 * kCellWidth + kFrameInsetX;
      box.cx = (col1 - col0) * kCellWidth;
    } else {
      box.x = c.x * kPixelsPerUnit + kFrameInsetX;
      box.cx = c.cx * kPixelsPerUnit;
    }
    g.controls.push_back(box);
  }
  return g;
}

LONG unitsToPixelsX(LONG units, const FontMetrics& font) {
  return roundDiv(units * std::max(font.averageWidth, 1), 4);
}

LONG unitsToPixelsY(LONG units, const FontMetrics& font) {
  return roundDiv(units * std::max(font.height(), 1), 8);
}

DialogGeometry layoutDialogPixels(const DialogTemplate& t, const FontMetrics& dialogFont,
                                  int screenWidth, int screenHeight, const PixelBox* owner) {
  DialogGeometry g;
  g.frame.cx = std::max<LONG>(unitsToPixelsX(t.cx, dialogFont), 1);
  g.frame.cy = std::max<LONG>(unitsToPixelsY(t.cy, dialogFont), 1);
  PixelBox around = owner != nullptr ? *owner : PixelBox{0, 0, screenWidth, screenHeight};
  g.frame.x = around.x + (around.cx - g.frame.cx) / 2;
  g.frame.y = around.y + (around.cy - g.frame.cy) / 2;
  // On the screen where it can be, the top left first.
  g.frame.x = std::max<LONG>(std::min<LONG>(g.frame.x, screenWidth - g.frame.cx), 0);
  g.frame.y =
      std::min<LONG>(std::max<LONG>(g.frame.y, 0), std::max<LONG>(screenHeight - g.frame.cy, 0));
  for (const ControlTemplate& c : t.controls) {
    // Edges rather than sizes are rounded, so that controls touching in the template touch.
    PixelBox box;
    box.x = unitsToPixelsX(c.x, dialogFont);
    box.y = unitsToPixelsY(c.y, dialogFont);
    box.cx = unitsToPixelsX(c.x + c.cx, dialogFont) - box.x;
    box.cy = unitsToPixelsY(c.y + c.cy, dialogFont) - box.y;
    g.controls.push_back(box);
  }
  return g;
}

void rememberDialogLayout(HWND frame, const DialogTemplate& t, std::vector<HWND> items) {
  System* s = currentSystem();
  Window* w = s->window(frame);
  if (w == nullptr) return;
  Record r;
  r.shape = t;
  r.items = std::move(items);
  r.onDesktop = w->parent == HWND_DESKTOP;
  r.screen = CellPos{s->screenCols(), s->desktopRows()};
  records()[frame] = std::move(r);
}

void forgetDialogLayout(HWND hwnd) { records().erase(hwnd); }

void fitDialogsToScreen(System& system) {
  // Windows of their own keep the size their template gives them.
  if (system.windows() != nullptr) return;
  CellPos screen{system.screenCols(), system.desktopRows()};
  std::vector<HWND> stale;
  for (const auto& [frame, record] : records()) {
    if (record.screen.col != screen.col || record.screen.row != screen.row) stale.push_back(frame);
  }
  // One at a time: a dialog procedure answering WM_SIZE may destroy windows.
  for (HWND frame : stale) {
    auto it = records().find(frame);
    if (it != records().end()) relayout(frame, it->second, screen);
  }
}

}  // namespace volsum::pm
