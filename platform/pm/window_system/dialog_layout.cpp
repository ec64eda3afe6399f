#include "platform/pm/window_system/dialog_layout.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "platform/pm/window_system/frame.h"
#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pm_win.h"

namespace volsum::pm {
namespace {

constexpr LONG kPixelsPerUnit = 2;
constexpr LONG kUnitsPerCol = kCellWidth / kPixelsPerUnit;
constexpr LONG kUnitsPerRow = kCellHeight / kPixelsPerUnit;
// Coarser than this a column would swallow whole characters of the controls' spacing.
constexpr LONG kCoarsestUnitsPerCol = 2 * kUnitsPerCol;

LONG roundDiv(LONG a, LONG b) { return floorDiv(2 * a + b, 2 * b); }

// The style bits that tell a push button from the other kinds of button.
constexpr ULONG kButtonKindBits = 0x000F;

bool isPushButton(const ControlTemplate& c) {
  return c.className == WC_BUTTON && (c.style & kButtonKindBits) == BS_PUSHBUTTON;
}

// A push button's narrowest width in columns: its whole label and the brackets of the
// default emphasis on either side.
LONG buttonColumns(const ControlTemplate& c) {
  return static_cast<LONG>(parseMnemonic(c.text).shown.size()) + 2;
}

// Columns [col0, col1) of each control in the fitted layout.
struct Span {
  LONG col0 = 0, col1 = 0;
};

// Controls moved together: push buttons stacked at the same place and width of the template
// stay one above the other; any other control stands alone.
struct Unit {
  std::vector<std::size_t> members;
  LONG x = 0, right = 0;  // the template's units
  LONG width = 0;         // columns it needs
  bool button = false;
};

bool rowsOverlap(const ControlTemplate& a, const ControlTemplate& b) {
  return a.y < b.y + b.cy && b.y < a.y + a.cy;
}

// Whether unit a stands left of unit b in a row they share, and the columns between them: one
// where a push button had room beside its neighbour in the template, else none (touching).
bool leftOf(const DialogTemplate& t, const Unit& a, const Unit& b, LONG& gap) {
  if (a.right > b.x) return false;
  bool shareRow = false;
  for (std::size_t i : a.members) {
    for (std::size_t k : b.members)
      shareRow = shareRow || rowsOverlap(t.controls[i], t.controls[k]);
  }
  gap = (a.button || b.button) && a.right < b.x ? 1 : 0;
  return shareRow;
}

// Moves controls sideways so that every push button is wide enough for its whole label, first
// pushing its right neighbours right, then, where that runs past the interior, everything back
// left. A screen too narrow even for that keeps the spans as they were (labels are cut then).
void widenButtons(const DialogTemplate& t, LONG interiorCols, std::vector<Span>& spans) {
  std::vector<Unit> units;
  std::map<std::pair<LONG, LONG>, std::size_t> stacked;
  for (std::size_t i = 0; i < t.controls.size(); ++i) {
    const ControlTemplate& c = t.controls[i];
    if (isPushButton(c)) {
      auto [it, fresh] = stacked.try_emplace({c.x, c.cx}, units.size());
      if (!fresh) {
        Unit& u = units[it->second];
        u.members.push_back(i);
        u.width = std::max(u.width, buttonColumns(c));
        continue;
      }
    }
    Unit u;
    u.members = {i};
    u.x = c.x;
    u.right = c.x + c.cx;
    u.button = isPushButton(c);
    u.width = spans[i].col1 - spans[i].col0;
    if (u.button) u.width = std::max(u.width, buttonColumns(c));
    units.push_back(u);
  }
  for (Unit& u : units) {
    for (std::size_t i : u.members) {
      u.width = std::max(u.width, spans[i].col1 - spans[i].col0);
    }
  }
  std::vector<std::size_t> order(units.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return units[a].x < units[b].x; });
  auto attempt = [&](bool gaps, std::vector<Span>& placed) {
    placed.assign(units.size(), Span{});
    for (std::size_t n = 0; n < order.size(); ++n) {
      std::size_t i = order[n];
      LONG col0 = spans[units[i].members[0]].col0;
      for (std::size_t m = 0; m < n; ++m) {
        LONG gap = 0;
        if (leftOf(t, units[order[m]], units[i], gap)) {
          col0 = std::max(col0, placed[order[m]].col1 + (gaps ? gap : 0));
        }
      }
      placed[i] = {col0, col0 + units[i].width};
    }
    for (std::size_t n = order.size(); n-- > 0;) {
      std::size_t i = order[n];
      LONG limit = interiorCols;
      for (std::size_t m = n + 1; m < order.size(); ++m) {
        LONG gap = 0;
        if (leftOf(t, units[i], units[order[m]], gap)) {
          limit = std::min(limit, placed[order[m]].col0 - (gaps ? gap : 0));
        }
      }
      if (placed[i].col1 > limit) placed[i] = {limit - units[i].width, limit};
      if (placed[i].col0 < 0) return false;
    }
    return true;
  };
  std::vector<Span> placed;
  if (!attempt(true, placed) && !attempt(false, placed)) return;
  for (std::size_t u = 0; u < units.size(); ++u) {
    for (std::size_t i : units[u].members) spans[i] = placed[u];
  }
}

struct Record {
  DialogTemplate shape;  // the template: its geometry, and the buttons' labels for their widths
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
  std::vector<Span> spans;
  if (fitted) {
    for (const ControlTemplate& c : t.controls) {
      Span s{colOf(c.x), colOf(c.x + c.cx)};
      if (s.col1 == s.col0 && c.cx > 0) ++s.col1;  // a control never vanishes
      spans.push_back(s);
    }
    widenButtons(t, interiorCols, spans);
  }
  for (std::size_t i = 0; i < t.controls.size(); ++i) {
    const ControlTemplate& c = t.controls[i];
    PixelBox box;
    box.y = c.y * kPixelsPerUnit + kFrameInsetY;
    box.cy = c.cy * kPixelsPerUnit;
    if (fitted) {
      box.x = spans[i].col0 * kCellWidth + kFrameInsetX;
      box.cx = (spans[i].col1 - spans[i].col0) * kCellWidth;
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
