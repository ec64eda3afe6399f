// The list box: lines inserted and deleted by message, a cursor (the selection), vertical and
// horizontal scrolling by keys, mouse and wheel (the owner told of each sideways move), and the
// colours of its presentation parameters. The font parameter is kept; a terminal shows every font
// as its own cells.

#include <algorithm>
#include <cstring>

#include "platform/pm/window_system/desktop.h"
#include "platform/pm/window_system/dialog_scroll.h"
#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {
namespace {

struct ListExtra : WindowExtra {
  std::vector<std::string> items;
  std::vector<std::size_t> widths;  // shown width of each item
  int top = 0;
  int cursor = -1;
  int column = 0;  // first shown column (horizontal scrolling)
  // A thumb being dragged: which bar, and where along the thumb it was taken.
  enum class Drag { None, Vertical, Horizontal } drag = Drag::None;
  int grab = 0;
};

// Where the parts of a list box go, in surface units from its top left: inside the sunken box
// the lines, the vertical scroll bar at the right and the horizontal one (LS_HORZSCROLL) at the
// bottom.
struct Layout {
  int cols = 0;  // columns for the text
  int rows = 0;  // rows for items
  bool horizontal = false;
  Rect inner;       // inside the box
  Rect text;        // where the items go
  Rect vbar, hbar;  // the scroll bars (hbar empty without LS_HORZSCROLL)
  int lineHeight = 1, charWidth = 1;
  // A line of the list: across the box up to the vertical bar.
  Rect line(int row) const {
    return Rect{inner.x, text.y + row * lineHeight, vbar.x - inner.x, lineHeight};
  }
};

Layout layoutOf(HWND hwnd) {
  System* s = currentSystem();
  SurfaceMetrics& m = s->metrics();
  Window* w = s->window(hwnd);
  Layout l;
  l.horizontal = (w->style & LS_HORZSCROLL) != 0;
  const FontRequest font = fontOf(hwnd);
  const int breadth = m.scrollBarBreadth(), margin = m.textMargin();
  l.inner = m.inside(Rect{0, 0, m.width(hwnd), m.height(hwnd)}, BoxType::Sunken);
  const int barBottom = l.inner.bottom() - (l.horizontal ? breadth : 0);
  l.vbar = Rect{l.inner.right() - breadth, l.inner.y, breadth, barBottom - l.inner.y};
  if (l.horizontal) l.hbar = Rect{l.inner.x, barBottom, l.inner.width - breadth, breadth};
  l.text = Rect{l.inner.x + margin, l.inner.y, l.vbar.x - l.inner.x - margin, l.vbar.height};
  l.lineHeight = m.lineHeight(font);
  l.charWidth = m.charWidth(font);
  l.cols = std::max(l.text.width / l.charWidth, 1);
  l.rows = std::max(l.text.height / l.lineHeight, 1);
  return l;
}

// A scroll bar's thumb over a track of `track` units: as long against the track as the part
// shown is against the whole (at least `shortest`), placed as far along as the part shown.
struct Thumb {
  int start = 0, length = 0;  // from the track's start; length 0: everything shows
};
Thumb thumbOf(int track, int shown, int total, int first, int shortest) {
  if (total <= shown || track <= 0) return Thumb{};
  int length = std::clamp((track * shown + total / 2) / total, std::min(shortest, track), track);
  int range = total - shown;
  int start = ((track - length) * std::clamp(first, 0, range) + range / 2) / range;
  return Thumb{start, length};
}

// One scroll bar: its rectangle, the arrows at its ends and the thumb on the track between
// them, for a view of `shown` of `total` lines (columns) from `first`.
struct Bar {
  Rect rect;
  bool vertical = true;
  int shown = 0, total = 0;
  int arrow = 0;  // the length of each arrow
  Thumb thumb;
  int length() const { return vertical ? rect.height : rect.width; }
  int along(SurfacePoint at) const { return vertical ? at.y - rect.y : at.x - rect.x; }
  // `n` units of the bar from `from` along it.
  Rect stretch(int from, int n) const {
    return vertical ? Rect{rect.x, rect.y + from, rect.width, n}
                    : Rect{rect.x + from, rect.y, n, rect.height};
  }
};
Bar barOf(const Rect& rect, bool vertical, int shown, int total, int first) {
  SurfaceMetrics& m = currentSystem()->metrics();
  Bar b{rect, vertical, shown, total, m.scrollArrowLength(rect, vertical), Thumb{}};
  b.thumb = thumbOf(b.length() - 2 * b.arrow, shown, total, first, m.shortestThumb());
  return b;
}

int widest(const ListExtra& e) {
  std::size_t w = 0;
  for (std::size_t n : e.widths) w = std::max(w, n);
  return static_cast<int>(w);
}

Bar verticalBar(const Layout& l, const ListExtra& e) {
  return barOf(l.vbar, true, l.rows, static_cast<int>(e.items.size()), e.top);
}
Bar horizontalBar(const Layout& l, const ListExtra& e) {
  return barOf(l.hbar, false, l.cols, widest(e), e.column);
}

// The parts of a scroll bar a click can meet.
enum class BarPart { None, Back, PageBack, Thumb, PageForth, Forth };
// The part at `at` along a bar.
BarPart barPart(const Bar& bar, int at) {
  const int length = bar.length(), button = bar.arrow;
  if (at < 0 || at >= length) return BarPart::None;
  if (at < button) return BarPart::Back;
  if (at >= length - button) return BarPart::Forth;
  if (bar.thumb.length == 0) return BarPart::None;  // everything shows: nothing to page
  const int along = at - button;
  if (along < bar.thumb.start) return BarPart::PageBack;
  if (along >= bar.thumb.start + bar.thumb.length) return BarPart::PageForth;
  return BarPart::Thumb;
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

// A scroll bar: the track, the arrows at its ends (the one back drawn last: on a bar no longer
// than one arrow it is the one that shows) and the thumb.
void paintBar(Surface& p, const Bar& bar) {
  if (bar.rect.empty()) return;
  const bool active = bar.total > bar.shown;
  p.scrollBarPart(bar.rect, ScrollBarPart::Track, active);
  p.scrollBarPart(bar.stretch(bar.length() - bar.arrow, bar.arrow),
                  bar.vertical ? ScrollBarPart::ArrowDown : ScrollBarPart::ArrowRight, active);
  p.scrollBarPart(bar.stretch(0, bar.arrow),
                  bar.vertical ? ScrollBarPart::ArrowUp : ScrollBarPart::ArrowLeft, active);
  if (bar.thumb.length == 0) return;
  p.scrollBarPart(bar.stretch(bar.arrow + bar.thumb.start, bar.thumb.length), ScrollBarPart::Thumb,
                  active);
}

// A sunken box of lines in the list's font, the cursor line in the highlight colours with the
// focus mark along it, and proportional scroll bars.
void paintList(HWND hwnd, ListExtra& e) {
  System* s = currentSystem();
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  std::unique_ptr<Surface> surface = Surface::of(hps);
  Surface& p = *surface;
  clampView(hwnd, e);
  const Layout l = layoutOf(hwnd);
  const Rgb bg = presColor(hwnd, PP_BACKGROUNDCOLOR).value_or(kWhite);
  const Rgb fg = presColor(hwnd, PP_FOREGROUNDCOLOR).value_or(kTextColor);
  const Rgb hiFg = presColor(hwnd, PP_HILITEFOREGROUNDCOLOR).value_or(kWhite);
  const Rgb hiBg = presColor(hwnd, PP_HILITEBACKGROUNDCOLOR).value_or(kMenuHiliteColor);
  const bool focused = s->focus() == hwnd;
  const FontRequest font = fontOf(hwnd);
  const Rgb under = presColor(s->window(hwnd)->parent, PP_BACKGROUNDCOLOR).value_or(kDialogColor);
  p.box(p.bounds(), BoxType::Sunken, BoxColours{bg, under, focused});
  const int n = static_cast<int>(e.items.size());
  for (int row = 0; row < l.rows && e.top + row < n; ++row) {
    const int index = e.top + row;
    const bool selected = index == e.cursor;
    const Rect line = l.line(row);
    if (selected) p.fill(line, hiBg);
    std::u32string chars = decodeText(e.items[static_cast<std::size_t>(index)]);
    std::u32string shown = static_cast<int>(chars.size()) > e.column
                               ? chars.substr(static_cast<std::size_t>(e.column))
                               : std::u32string();
    // One character more than the columns: the last one shows in part, up to the bar.
    if (static_cast<int>(shown.size()) > l.cols + 1)
      shown.resize(static_cast<std::size_t>(l.cols + 1));
    p.text(l.text.x, line.y, shown, font, selected ? hiFg : fg, std::nullopt);
    if (selected && focused) p.focusMark(line, l.text.x, line.y, FocusStyle::Line, hiFg);
  }
  paintBar(p, verticalBar(l, e));
  if (l.horizontal) {
    paintBar(p, horizontalBar(l, e));
    p.scrollBarPart(Rect{l.vbar.x, l.hbar.y, l.vbar.width, l.hbar.height}, ScrollBarPart::Corner,
                    false);
  }
  WinEndPaint(hps);
}

bool listKey(HWND hwnd, ListExtra& e, USHORT fs, USHORT ch, USHORT vkey) {
  if ((fs & KC_KEYUP) != 0) return false;
  Layout l = layoutOf(hwnd);
  bool ctrl = (fs & KC_CTRL) != 0;
  if ((fs & KC_VIRTUALKEY) != 0) {
    int start = e.cursor < 0 ? 0 : e.cursor;
    switch (vkey) {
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
        e.column += (vkey == VK_LEFT ? -1 : 1) * (ctrl ? std::max(l.cols / 2, 1) : 1);
        clampView(hwnd, e);
        return true;
      default:
        break;
    }
  }
  if ((fs & KC_CHAR) != 0 && (fs & (KC_ALT | KC_CTRL)) == 0) {
    char32_t wanted = lowerAscii(ch);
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

// The desktop's line about the drive a listing line names (a letter and a colon after blanks):
// the line for that letter, or the one line that says where all drives come from. A first line
// that names no drive ("Machine: server:9100") heads the others: the tip starts with it.
std::string letterTip(const std::string& item) {
  std::size_t at = item.find_first_not_of(' ');
  if (at == std::string::npos || at + 1 >= item.size() || item[at + 1] != ':') return "";
  const char letter = item[at];
  if (letter < 'A' || letter > 'Z') return "";
  const std::vector<std::string>& lines = desktopLines();
  const auto namesDrive = [](const std::string& line) {
    return line.size() >= 2 && (line[1] == ':' || line.starts_with("--"));
  };
  const bool headed = !lines.empty() && !namesDrive(lines[0]);
  for (const std::string& line : lines) {
    if (line.size() >= 2 && line[0] == letter && line[1] == ':') {
      return headed ? lines[0] + "  " + line : line;
    }
  }
  if (lines.size() == 1 && !(lines[0].size() >= 2 && lines[0][1] == ':')) return lines[0];
  return "";
}

void copyOut(const std::string& text, USHORT size, char* buffer) {
  if (buffer == nullptr || size == 0) return;
  std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Inserts a line at `where` (an index, the end, or its place in ascending or descending
// order); gives the index it took, or LIT_ERROR.
int insertItem(ListExtra& e, SHORT where, const char* text) {
  if (text == nullptr) return LIT_ERROR;
  const std::string item = text;
  const int n = static_cast<int>(e.items.size());
  int at = n;
  if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING) {
    at = 0;
    while (at < n && (where == LIT_SORTASCENDING ? e.items[static_cast<std::size_t>(at)] <= item
                                                 : e.items[static_cast<std::size_t>(at)] >= item)) {
      ++at;
    }
  } else if (where >= 0 && where < n) {
    at = where;
  } else if (where != LIT_END && where >= n) {
    at = n;
  } else if (where != LIT_END) {
    return LIT_ERROR;
  }
  e.items.insert(e.items.begin() + at, item);
  e.widths.insert(e.widths.begin() + at, decodeText(item).size());
  if (e.cursor >= at) ++e.cursor;
  currentSystem()->invalidate();
  return at;
}

// Deletes a line; gives the number of lines left.
std::size_t deleteItem(HWND hwnd, ListExtra& e, SHORT index) {
  if (index < 0 || index >= static_cast<int>(e.items.size())) return e.items.size();
  e.items.erase(e.items.begin() + index);
  e.widths.erase(e.widths.begin() + index);
  if (e.cursor == index) {
    e.cursor = -1;
  } else if (e.cursor > index) {
    --e.cursor;
  }
  clampView(hwnd, e);
  return e.items.size();
}

void deleteAll(ListExtra& e) {
  e.items.clear();
  e.widths.clear();
  e.top = 0;
  e.cursor = -1;
  e.column = 0;
  currentSystem()->invalidate();
}

// Selects a line (or none, LIT_NONE), or takes the selection off it; false for no such line.
bool selectItem(HWND hwnd, ListExtra& e, SHORT index, bool select) {
  if (index == LIT_NONE) {
    e.cursor = -1;
    return true;
  }
  if (index < 0 || index >= static_cast<int>(e.items.size())) return false;
  if (select) {
    moveCursor(hwnd, e, index);
  } else if (e.cursor == index) {
    e.cursor = -1;
  }
  return true;
}

int querySelection(const ListExtra& e, SHORT from) {
  if (from != LIT_FIRST) return LIT_NONE;
  return e.cursor < 0 ? LIT_NONE : e.cursor;
}

// Copies a line's text into `buffer` of `size` bytes (cut to fit, always ended); gives the
// bytes copied.
std::size_t queryItemText(const ListExtra& e, SHORT index, USHORT size, char* buffer) {
  if (index < 0 || index >= static_cast<int>(e.items.size())) {
    copyOut("", size, buffer);
    return 0;
  }
  const std::string& text = e.items[static_cast<std::size_t>(index)];
  copyOut(text, size, buffer);
  return std::min<std::size_t>(text.size(), size > 0 ? size - 1u : 0u);
}

int queryItemTextLength(const ListExtra& e, SHORT index) {
  if (index < 0 || index >= static_cast<int>(e.items.size())) return LIT_ERROR;
  return static_cast<int>(e.items[static_cast<std::size_t>(index)].size());
}

bool setItemText(ListExtra& e, SHORT index, const char* text) {
  if (index < 0 || index >= static_cast<int>(e.items.size()) || text == nullptr) return false;
  e.items[static_cast<std::size_t>(index)] = text;
  e.widths[static_cast<std::size_t>(index)] =
      decodeText(e.items[static_cast<std::size_t>(index)]).size();
  return true;
}

// A click on a scroll bar: an arrow scrolls a line (a column), the bar beside the thumb a page
// that way; the thumb itself stays where it is and is taken for dragging.
BarPart clickOnBar(HWND hwnd, ListExtra& e, const Bar& bar, SurfacePoint at, ListExtra::Drag drag) {
  const int along = bar.along(at);
  const BarPart part = barPart(bar, along);
  if (part == BarPart::Thumb) {
    e.drag = drag;
    e.grab = along - bar.arrow - bar.thumb.start;
    currentSystem()->capturePointer(hwnd);
  }
  return part;
}

// The first button pressed at (x, y) in the window's coordinates: the list box takes the
// keyboard, and the click falls on a line or on a part of a scroll bar.
void buttonDown(HWND hwnd, ListExtra& e, int x, int y) {
  System* s = currentSystem();
  s->setFocus(hwnd);
  e.drag = ListExtra::Drag::None;
  const Layout l = layoutOf(hwnd);
  const SurfacePoint at = s->metrics().unitAt(hwnd, x, y);
  const int n = static_cast<int>(e.items.size());
  BarPart part = BarPart::None;
  bool onVertical = false, onHorizontal = false;
  int line = -1;
  if (l.vbar.contains(at.x, at.y)) {
    onVertical = true;
    part = clickOnBar(hwnd, e, verticalBar(l, e), at, ListExtra::Drag::Vertical);
  } else if (l.horizontal && l.hbar.contains(at.x, at.y)) {
    onHorizontal = true;
    part = clickOnBar(hwnd, e, horizontalBar(l, e), at, ListExtra::Drag::Horizontal);
  } else if (at.y >= l.text.y && at.x >= l.inner.x && (at.y - l.text.y) / l.lineHeight < l.rows) {
    line = (at.y - l.text.y) / l.lineHeight;
  }
  const int step = part == BarPart::Back ? -1 : part == BarPart::Forth ? 1 : 0;
  const int page = part == BarPart::PageBack ? -1 : part == BarPart::PageForth ? 1 : 0;
  if (onVertical) {
    e.top += step + page * l.rows;
    clampView(hwnd, e);
  } else if (onHorizontal) {
    e.column += step + page * std::max(l.cols / 2, 1);
    clampView(hwnd, e);
  } else if (line >= 0 && e.top + line < n) {
    moveCursor(hwnd, e, e.top + line);
  }
}

// The button released: a thumb taken is let go.
void buttonUp(ListExtra& e) { e.drag = ListExtra::Drag::None; }

// A dragged thumb follows the pointer, and the view follows the thumb.
void dragThumb(ListExtra& e, const Layout& l, SurfacePoint at) {
  const bool vertical = e.drag == ListExtra::Drag::Vertical;
  const Bar bar = vertical ? verticalBar(l, e) : horizontalBar(l, e);
  int& first = vertical ? e.top : e.column;
  const int free = bar.length() - 2 * bar.arrow - bar.thumb.length;
  if (bar.thumb.length == 0 || free <= 0) return;
  const int start = bar.along(at) - bar.arrow - e.grab;
  const int range = bar.total - bar.shown;
  const int wanted = std::clamp((start * range + free / 2) / free, 0, range);
  if (wanted != first) {
    first = wanted;
    currentSystem()->invalidate();
  }
}

// The pointer moved to (x, y) in the window's coordinates: a thumb taken follows it, and over a
// line that starts with a drive letter the desktop's line for that letter is the tip.
void mouseMove(HWND hwnd, ListExtra& e, int x, int y) {
  System* s = currentSystem();
  const Layout l = layoutOf(hwnd);
  const SurfacePoint at = s->metrics().unitAt(hwnd, x, y);
  if (e.drag != ListExtra::Drag::None) {
    dragThumb(e, l, at);
    return;
  }
  if (!l.text.contains(at.x, at.y)) return;
  const int line = e.top + (at.y - l.text.y) / l.lineHeight;
  if (line >= static_cast<int>(e.items.size())) return;
  const std::string tip = letterTip(e.items[static_cast<std::size_t>(line)]);
  // desktop: the desktop shows the tip (the drawn desktop of a terminal, which reports no
  // pointer moves, shows none).
  if (!tip.empty()) s->showTip(tip);
}

void wheel(HWND hwnd, ListExtra& e, LONG notches) {
  e.top += 3 * notches;
  clampView(hwnd, e);
}

// The owner is told when the first column shown has moved (by keys, the bar, a drag, new lines
// or a new size), so that what it shows over and under the list can follow.
void tellColumn(HWND hwnd, int before) {
  const ListExtra* e = extraOf<ListExtra>(hwnd);
  if (e == nullptr || e->column == before) return;
  Window* w = currentSystem()->window(hwnd);
  currentSystem()->post(w->owner != 0 ? w->owner : w->parent, WM_CONTROL,
                        MPFROM2SHORT(w->id, LN_COLUMN), MPFROMHWND(hwnd));
}

MRESULT listMessage(HWND hwnd, ListExtra* e, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // The parameters, decoded once. The first: an item's index (or a LIT_ code) and a buffer's
  // size, a key's flags, or the pointer's x and y. The second: a text or a buffer, a flag or a
  // count, or a key's character and virtual key.
  const USHORT low1 = SHORT1FROMMP(mp1), high1 = SHORT2FROMMP(mp1);
  const USHORT low2 = SHORT1FROMMP(mp2), high2 = SHORT2FROMMP(mp2);
  const auto index = static_cast<SHORT>(low1);
  const auto x = static_cast<SHORT>(low1), y = static_cast<SHORT>(high1);
  const auto value2 = static_cast<LONG>(LONGFROMMP(mp2));
  auto* text = static_cast<char*>(PVOIDFROMMP(mp2));
  switch (msg) {
    case LM_INSERTITEM:
      return MRFROMSHORT(insertItem(*e, index, text));
    case LM_DELETEITEM:
      return MRFROMSHORT(deleteItem(hwnd, *e, index));
    case LM_DELETEALL:
      deleteAll(*e);
      return MRFROMLONG(TRUE);
    case LM_QUERYITEMCOUNT:
      return MRFROMSHORT(e->items.size());
    case LM_SELECTITEM:
      return MRFROMLONG(selectItem(hwnd, *e, index, value2 != 0) ? TRUE : FALSE);
    case LM_QUERYSELECTION:
      return MRFROMSHORT(querySelection(*e, index));
    case LM_QUERYITEMTEXT:
      return MRFROMSHORT(queryItemText(*e, index, high1, text));
    case LM_QUERYITEMTEXTLENGTH:
      return MRFROMSHORT(queryItemTextLength(*e, index));
    case LM_SETITEMTEXT:
      return MRFROMLONG(setItemText(*e, index, text) ? TRUE : FALSE);
    case LM_SETTOPINDEX:
      e->top = index;
      clampView(hwnd, *e);
      return MRFROMLONG(TRUE);
    case LM_QUERYTOPINDEX:
      return MRFROMSHORT(e->items.empty() ? LIT_NONE : e->top);
    case WM_CHAR:
      if (listKey(hwnd, *e, low1, low2, high2)) return MRFROMLONG(TRUE);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
      buttonDown(hwnd, *e, x, y);
      return MRFROMLONG(TRUE);
    case WM_BUTTON1UP:
      buttonUp(*e);
      return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE:
      mouseMove(hwnd, *e, x, y);
      return nullptr;
    case WM_WHEEL:
      wheel(hwnd, *e, value2);
      return MRFROMLONG(TRUE);
    case WM_PAINT:
      paintList(hwnd, *e);
      return nullptr;
    case WM_QUERYDLGCODE:
      return MRFROMLONG(0);
    case LM_QUERYCOLUMN:
      return MRFROMSHORT(e->column);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

MRESULT EXPENTRY listBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    currentSystem()->window(hwnd)->extra = std::make_unique<ListExtra>();
    return nullptr;
  }
  ListExtra* e = extraOf<ListExtra>(hwnd);
  if (e == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  const int column = e->column;
  MRESULT result = listMessage(hwnd, e, msg, mp1, mp2);
  tellColumn(hwnd, column);
  return result;
}

}  // namespace volsum::pm

namespace volsum::pm {

bool scrollListView(HWND hwnd, USHORT vkey, bool ctrl) {
  ListExtra* e = extraOf<ListExtra>(hwnd);
  if (e == nullptr) return false;
  const Layout l = layoutOf(hwnd);
  const int page = std::max(l.rows - 1, 1);
  const int column = e->column;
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
    case VK_LEFT:
    case VK_RIGHT:
      // Sideways by half a view, as in the list itself; a list that scrolls sideways takes
      // the keys even while all of it shows.
      if (!ctrl || !l.horizontal) return false;
      e->column += (vkey == VK_LEFT ? -1 : 1) * std::max(l.cols / 2, 1);
      break;
    default:
      return false;
  }
  clampView(hwnd, *e);
  tellColumn(hwnd, column);
  currentSystem()->invalidate();
  return true;
}

bool listScrollsSideways(HWND hwnd) {
  const ListExtra* e = extraOf<ListExtra>(hwnd);
  if (e == nullptr) return false;
  const Layout l = layoutOf(hwnd);
  return l.horizontal && widest(*e) > l.cols;
}

}  // namespace volsum::pm
