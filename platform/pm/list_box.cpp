// The list box: lines inserted and deleted by message, a cursor (the selection), vertical and
// horizontal scrolling by keys, mouse and wheel, and the colours of its presentation
// parameters. The font parameter is kept; a terminal shows every font as its own cells.

#include <algorithm>
#include <cstring>

#include "platform/pm/dialog_scroll.h"
#include "platform/pm/frame.h"
#include "platform/pm/painter.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {
namespace {

constexpr Rgb kBarColor{220, 220, 220};
constexpr Rgb kBarMark{96, 96, 96};

struct ListExtra : WindowExtra {
  std::vector<std::string> items;
  std::vector<std::size_t> widths;  // shown width of each item
  int top = 0;
  int cursor = -1;
  int column = 0;  // first shown column (horizontal scrolling)
};

struct Layout {
  int cols = 0;  // columns for the text
  int rows = 0;  // rows for items
  bool horizontal = false;
};

Layout layoutOf(HWND hwnd) {
  System* s = currentSystem();
  CellRect r = s->cellRect(hwnd);
  Layout l;
  l.horizontal = (s->window(hwnd)->style & LS_HORZSCROLL) != 0;
  l.cols = std::max(r.col1 - r.col0 - 1, 1);
  l.rows = std::max(r.row1 - r.row0 - (l.horizontal ? 1 : 0), 1);
  return l;
}

int widest(const ListExtra& e) {
  std::size_t w = 0;
  for (std::size_t n : e.widths) w = std::max(w, n);
  return static_cast<int>(w);
}

void clampView(HWND hwnd, ListExtra& e) {
  Layout l = layoutOf(hwnd);
  int n = static_cast<int>(e.items.size());
  e.top = std::clamp(e.top, 0, std::max(n - l.rows, 0));
  e.column = l.horizontal ? std::clamp(e.column, 0, std::max(widest(e) - l.cols, 0)) : 0;
  if (e.cursor >= n) e.cursor = n - 1;
}

void showCursor(HWND hwnd, ListExtra& e) {
  Layout l = layoutOf(hwnd);
  if (e.cursor >= 0) {
    if (e.cursor < e.top) e.top = e.cursor;
    if (e.cursor >= e.top + l.rows) e.top = e.cursor - l.rows + 1;
  }
  clampView(hwnd, e);
}

void moveCursor(HWND hwnd, ListExtra& e, int to) {
  int n = static_cast<int>(e.items.size());
  if (n == 0) return;
  int old = e.cursor;
  e.cursor = std::clamp(to, 0, n - 1);
  showCursor(hwnd, e);
  if (e.cursor != old) {
    Window* w = currentSystem()->window(hwnd);
    currentSystem()->post(w->owner != 0 ? w->owner : w->parent, WM_CONTROL,
                          MPFROM2SHORT(w->id, LN_SELECT), MPFROMHWND(hwnd));
  }
}

void paintList(HWND hwnd, ListExtra& e) {
  System* s = currentSystem();
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  Painter p(hps);
  clampView(hwnd, e);
  Layout l = layoutOf(hwnd);
  Rgb bg = presColor(hwnd, PP_BACKGROUNDCOLOR).value_or(kWhite);
  Rgb fg = presColor(hwnd, PP_FOREGROUNDCOLOR).value_or(kTextColor);
  Rgb hiFg = presColor(hwnd, PP_HILITEFOREGROUNDCOLOR).value_or(kWhite);
  Rgb hiBg = presColor(hwnd, PP_HILITEBACKGROUNDCOLOR).value_or(kMenuHiliteColor);
  bool focused = s->focus() == hwnd;
  p.fill(0, 0, p.width(), p.height(), bg);
  int n = static_cast<int>(e.items.size());
  for (int row = 0; row < l.rows && e.top + row < n; ++row) {
    int index = e.top + row;
    bool selected = index == e.cursor;
    Rgb rowFg = selected ? hiFg : fg, rowBg = selected ? hiBg : bg;
    if (selected) p.fill(0, row, l.cols, 1, rowBg);
    std::u32string chars = decodeText(e.items[static_cast<std::size_t>(index)]);
    std::u32string shown = static_cast<int>(chars.size()) > e.column
                               ? chars.substr(static_cast<std::size_t>(e.column))
                               : std::u32string();
    p.text32(0, row, shown, rowFg, rowBg, -1, l.cols);
    if (selected && focused) {
      // The focus mark: the cursor line is underlined over the list's width.
      for (int x = 0; x < l.cols; ++x) {
        char32_t ch =
            x < static_cast<int>(shown.size()) ? shown[static_cast<std::size_t>(x)] : U' ';
        p.glyph(x, row, ch, rowFg, rowBg, kUnderline);
      }
      p.cursor(0, row);
    }
  }
  // Vertical scroll bar in the last column.
  int barX = l.cols;
  for (int y = 0; y < l.rows; ++y) p.glyph(barX, y, U'░', kBarMark, kBarColor);
  p.glyph(barX, 0, U'▲', kBarMark, kBarColor);
  if (l.rows > 1) p.glyph(barX, l.rows - 1, U'▼', kBarMark, kBarColor);
  if (l.rows > 2 && n > l.rows) {
    int track = l.rows - 2;
    int thumb = 1 + (e.top * (track - 1) + (n - l.rows) / 2) / std::max(n - l.rows, 1);
    p.glyph(barX, std::clamp(thumb, 1, l.rows - 2), U'█', kBarMark, kBarColor);
  }
  if (l.horizontal) {
    int y = l.rows;
    for (int x = 0; x < l.cols; ++x) p.glyph(x, y, U'░', kBarMark, kBarColor);
    p.glyph(0, y, U'◄', kBarMark, kBarColor);
    if (l.cols > 1) p.glyph(l.cols - 1, y, U'►', kBarMark, kBarColor);
    int range = widest(e) - l.cols;
    if (l.cols > 2 && range > 0) {
      int track = l.cols - 2;
      int thumb = 1 + (e.column * (track - 1) + range / 2) / range;
      p.glyph(std::clamp(thumb, 1, l.cols - 2), y, U'█', kBarMark, kBarColor);
    }
    p.glyph(barX, y, U' ', kBarMark, kBarColor);
  }
  WinEndPaint(hps);
}

bool listKey(HWND hwnd, ListExtra& e, MPARAM mp1, MPARAM mp2) {
  USHORT fs = SHORT1FROMMP(mp1);
  if ((fs & KC_KEYUP) != 0) return false;
  Layout l = layoutOf(hwnd);
  bool ctrl = (fs & KC_CTRL) != 0;
  if ((fs & KC_VIRTUALKEY) != 0) {
    int start = e.cursor < 0 ? 0 : e.cursor;
    switch (SHORT2FROMMP(mp2)) {
      case VK_UP:
        moveCursor(hwnd, e, e.cursor < 0 ? 0 : start - 1);
        return true;
      case VK_DOWN:
        moveCursor(hwnd, e, e.cursor < 0 ? 0 : start + 1);
        return true;
      case VK_PAGEUP:
        moveCursor(hwnd, e, start - (l.rows - 1 > 0 ? l.rows - 1 : 1));
        return true;
      case VK_PAGEDOWN:
        moveCursor(hwnd, e, start + (l.rows - 1 > 0 ? l.rows - 1 : 1));
        return true;
      case VK_HOME:
        if (l.horizontal && !ctrl) {
          e.column = 0;
        } else {
          moveCursor(hwnd, e, 0);
        }
        return true;
      case VK_END:
        if (l.horizontal && !ctrl) {
          e.column = widest(e);
          clampView(hwnd, e);
        } else {
          moveCursor(hwnd, e, static_cast<int>(e.items.size()) - 1);
        }
        return true;
      case VK_LEFT:
      case VK_RIGHT:
        if (!l.horizontal) return false;
        e.column += (SHORT2FROMMP(mp2) == VK_LEFT ? -1 : 1) * (ctrl ? std::max(l.cols / 2, 1) : 1);
        clampView(hwnd, e);
        return true;
      default:
        break;
    }
  }
  if ((fs & KC_CHAR) != 0 && (fs & (KC_ALT | KC_CTRL)) == 0) {
    char32_t wanted = lowerAscii(SHORT1FROMMP(mp2));
    if (wanted <= U' ') return false;
    int n = static_cast<int>(e.items.size());
    for (int k = 1; k <= n; ++k) {
      int i = ((e.cursor < 0 ? -1 : e.cursor) + k) % n;
      std::u32string text = decodeText(e.items[static_cast<std::size_t>(i)]);
      if (!text.empty() && lowerAscii(text[0]) == wanted) {
        moveCursor(hwnd, e, i);
        return true;
      }
    }
  }
  return false;
}

void copyOut(const std::string& text, USHORT size, char* buffer) {
  if (buffer == nullptr || size == 0) return;
  std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

MRESULT EXPENTRY listBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  if (msg == WM_CREATE) {
    w->extra = std::make_unique<ListExtra>();
    return nullptr;
  }
  ListExtra* e = extraOf<ListExtra>(hwnd);
  if (e == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  int n = static_cast<int>(e->items.size());
  auto index = static_cast<SHORT>(SHORT1FROMMP(mp1));
  switch (msg) {
    case LM_INSERTITEM: {
      if (mp2 == nullptr) return MRFROMSHORT(LIT_ERROR);
      std::string text = static_cast<const char*>(PVOIDFROMMP(mp2));
      int at = n;
      if (index == LIT_SORTASCENDING || index == LIT_SORTDESCENDING) {
        at = 0;
        while (at < n &&
               (index == LIT_SORTASCENDING ? e->items[static_cast<std::size_t>(at)] <= text
                                           : e->items[static_cast<std::size_t>(at)] >= text)) {
          ++at;
        }
      } else if (index >= 0 && index < n) {
        at = index;
      } else if (index != LIT_END && index >= n) {
        at = n;
      } else if (index != LIT_END) {
        return MRFROMSHORT(LIT_ERROR);
      }
      e->items.insert(e->items.begin() + at, text);
      e->widths.insert(e->widths.begin() + at, decodeText(text).size());
      if (e->cursor >= at) ++e->cursor;
      s->invalidate();
      return MRFROMSHORT(at);
    }
    case LM_DELETEITEM:
      if (index < 0 || index >= n) return MRFROMSHORT(n);
      e->items.erase(e->items.begin() + index);
      e->widths.erase(e->widths.begin() + index);
      if (e->cursor == index) {
        e->cursor = -1;
      } else if (e->cursor > index) {
        --e->cursor;
      }
      clampView(hwnd, *e);
      return MRFROMSHORT(e->items.size());
    case LM_DELETEALL:
      e->items.clear();
      e->widths.clear();
      e->top = 0;
      e->cursor = -1;
      e->column = 0;
      s->invalidate();
      return MRFROMLONG(TRUE);
    case LM_QUERYITEMCOUNT:
      return MRFROMSHORT(n);
    case LM_SELECTITEM:
      if (index == LIT_NONE) {
        e->cursor = -1;
        return MRFROMLONG(TRUE);
      }
      if (index < 0 || index >= n) return MRFROMLONG(FALSE);
      if (LONGFROMMP(mp2) != 0) {
        moveCursor(hwnd, *e, index);
      } else if (e->cursor == index) {
        e->cursor = -1;
      }
      return MRFROMLONG(TRUE);
    case LM_QUERYSELECTION:
      if (index != LIT_FIRST) return MRFROMSHORT(LIT_NONE);
      return MRFROMSHORT(e->cursor < 0 ? LIT_NONE : e->cursor);
    case LM_QUERYITEMTEXT: {
      if (index < 0 || index >= n) {
        copyOut("", SHORT2FROMMP(mp1), static_cast<char*>(PVOIDFROMMP(mp2)));
        return MRFROMSHORT(0);
      }
      const std::string& text = e->items[static_cast<std::size_t>(index)];
      copyOut(text, SHORT2FROMMP(mp1), static_cast<char*>(PVOIDFROMMP(mp2)));
      return MRFROMSHORT(
          std::min<std::size_t>(text.size(), SHORT2FROMMP(mp1) > 0 ? SHORT2FROMMP(mp1) - 1u : 0u));
    }
    case LM_QUERYITEMTEXTLENGTH:
      if (index < 0 || index >= n) return MRFROMSHORT(LIT_ERROR);
      return MRFROMSHORT(e->items[static_cast<std::size_t>(index)].size());
    case LM_SETITEMTEXT:
      if (index < 0 || index >= n || mp2 == nullptr) return MRFROMLONG(FALSE);
      e->items[static_cast<std::size_t>(index)] = static_cast<const char*>(PVOIDFROMMP(mp2));
      e->widths[static_cast<std::size_t>(index)] =
          decodeText(e->items[static_cast<std::size_t>(index)]).size();
      return MRFROMLONG(TRUE);
    case LM_SETTOPINDEX:
      e->top = index;
      clampView(hwnd, *e);
      return MRFROMLONG(TRUE);
    case LM_QUERYTOPINDEX:
      return MRFROMSHORT(n == 0 ? LIT_NONE : e->top);
    case WM_CHAR:
      if (listKey(hwnd, *e, mp1, mp2)) return MRFROMLONG(TRUE);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN: {
      s->setFocus(hwnd);
      Layout l = layoutOf(hwnd);
      CellPos cell = cellOfPoint(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)),
                                 static_cast<SHORT>(SHORT2FROMMP(mp1)));
      if (cell.col == l.cols && cell.row < l.rows) {
        if (cell.row == 0) {
          e->top -= 1;
        } else if (cell.row == l.rows - 1) {
          e->top += 1;
        } else {
          e->top += cell.row * 2 < l.rows ? -l.rows : l.rows;
        }
        clampView(hwnd, *e);
      } else if (l.horizontal && cell.row == l.rows) {
        e->column += cell.col * 2 < l.cols ? -std::max(l.cols / 2, 1) : std::max(l.cols / 2, 1);
        clampView(hwnd, *e);
      } else if (cell.col >= 0 && cell.col < l.cols && e->top + cell.row < n) {
        moveCursor(hwnd, *e, e->top + cell.row);
      }
      return MRFROMLONG(TRUE);
    }
    case WM_WHEEL:
      e->top += 3 * static_cast<LONG>(LONGFROMMP(mp2));
      clampView(hwnd, *e);
      return MRFROMLONG(TRUE);
    case WM_PAINT:
      paintList(hwnd, *e);
      return nullptr;
    case WM_QUERYDLGCODE:
      return MRFROMLONG(0);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace volsum::pm

namespace volsum::pm {

bool scrollListView(HWND hwnd, USHORT vkey, bool ctrl) {
  ListExtra* e = extraOf<ListExtra>(hwnd);
  if (e == nullptr) return false;
  int page = std::max(layoutOf(hwnd).rows - 1, 1);
  switch (vkey) {
    case VK_PAGEUP:
      e->top -= page;
      break;
    case VK_PAGEDOWN:
      e->top += page;
      break;
    case VK_HOME:
      e->top = 0;
      break;
    case VK_END:
      e->top = static_cast<int>(e->items.size());
      break;
    case VK_UP:
    case VK_DOWN:
      if (!ctrl) return false;
      e->top += vkey == VK_UP ? -1 : 1;
      break;
    default:
      return false;
  }
  clampView(hwnd, *e);
  currentSystem()->invalidate();
  return true;
}

}  // namespace volsum::pm
