// The list box: lines inserted and deleted by message, a cursor (the selection), vertical and
// horizontal scrolling by keys, mouse and wheel, and the colours of its presentation
// parameters. The font parameter is kept; a terminal shows every font as its own cells.

#include <algorithm>
#include <cstring>

#include "platform/pm/desktop.h"
#include "platform/pm/dialog_scroll.h"
#include "platform/pm/frame.h"
#include "platform/pm/painter.h"
#include "platform/pm/pixel_painter.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {
namespace {

constexpr Rgb kBarColor{220, 220, 220};
// Used for the bar characters in cells only; the pixel bars draw their arrows in the text colours.
constexpr Rgb kBarMark{96, 96, 96};

// The state of one list window, created at WM_CREATE. items and widths run in parallel, so
// whatever inserts, deletes or replaces an item must change both. top is the first shown item and
// cursor the selected one, -1 for none.
struct ListExtra : WindowExtra {
  std::vector<std::string> items;
  // Counted in decoded characters, not bytes, so a two-byte "é" counts 1. Keeping the widths
  // spares widest() from decoding each item again.
  std::vector<std::size_t> widths;  // shown width of each item
  int top = 0;
  int cursor = -1;
  int column = 0;  // first shown column (horizontal scrolling)
  // A thumb being dragged (in pixels): which bar, and where along the thumb it was taken.
  enum class Drag { None, Vertical, Horizontal } drag = Drag::None;
  // Means something only while drag is not None: the distance from the thumb's start to the point
  // where it was taken.
  int grab = 0;
};

// In pixels: the sunken border, the scroll bars' breadth and the margin before the text.
constexpr int kBorder = 2;
constexpr int kBarBreadth = 16;
constexpr int kMargin = 2;

// Worked out afresh at each use, so it follows the window's current size. On a cell device only
// cols, rows and horizontal are filled in. cols and rows are at least 1, even in a window too
// small for a line.
struct Layout {
  int cols = 0;  // columns for the text
  int rows = 0;  // rows for items
  bool horizontal = false;
  // In pixels (a device with windows of its own), window pixels from the top left:
  PixelRect text;        // where the items go
  PixelRect vbar, hbar;  // the scroll bars (hbar empty without LS_HORZSCROLL)
  int lineHeight = 1, charWidth = 1;
};

// Painting, hit testing and scrolling share this geometry, so what is drawn and what a click meets
// agree. hwnd must be a live window.
Layout layoutOf(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  Layout l;
  l.horizontal = (w->style & LS_HORZSCROLL) != 0;
  if (DesktopWindows* windows = s->windows()) {
    const FontMetrics m = windows->metrics(fontOf(hwnd));
    const int width = static_cast<int>(w->cx), height = static_cast<int>(w->cy);
    const int barBottom = height - kBorder - (l.horizontal ? kBarBreadth : 0);
    l.vbar = PixelRect{width - kBorder - kBarBreadth, kBorder, kBarBreadth, barBottom - kBorder};
    if (l.horizontal) {
      l.hbar = PixelRect{kBorder, barBottom, width - 2 * kBorder - kBarBreadth, kBarBreadth};
    }
    l.text = PixelRect{kBorder + kMargin, kBorder, l.vbar.x - kBorder - kMargin, l.vbar.height};
    // At least 1, because both metrics are divisors below and in the mouse handling.
    l.lineHeight = std::max(m.height(), 1);
    l.charWidth = std::max(m.averageWidth, 1);
    l.cols = std::max(l.text.width / l.charWidth, 1);
    l.rows = std::max(l.text.height / l.lineHeight, 1);
    return l;
  }
  CellRect r = s->cellRect(hwnd);
  // In cells the vertical bar takes one column and the horizontal bar one row: 21 by 6 cells leave
  // 20 columns and 5 rows.
  l.cols = std::max(r.col1 - r.col0 - 1, 1);
  l.rows = std::max(r.row1 - r.row0 - (l.horizontal ? 1 : 0), 1);
  return l;
}

// A scroll bar's thumb over a track of `track` units: as long against the track as the part
// shown is against the whole (at least `shortest`), placed as far along as the part shown.
struct Thumb {
  int start = 0, length = 0;  // from the track's start; length 0: everything shows
};
// With track 100, shown 10, total 40, first 15 and shortest 8, the length is 1020 / 40 = 25 and
// the start (75 * 15 + 15) / 30 = 38. At the last position, first 30, the start is 75, so the
// thumb ends exactly at the track's end.
Thumb thumbOf(int track, int shown, int total, int first, int shortest) {
  // Past this test total exceeds shown, so range below is at least 1 and can be divided by.
  if (total <= shown || track <= 0) return Thumb{};
  // std::clamp needs its low bound not above its high one, hence min(shortest, track) for very
  // short tracks. Half the divisor is added to round to the nearest unit.
  int length = std::clamp((track * shown + total / 2) / total, std::min(shortest, track), track);
  int range = total - shown;
  int start = ((track - length) * std::clamp(first, 0, range) + range / 2) / range;
  return Thumb{start, length};
}

// A scroll bar in pixels: its arrow buttons are square (at most half the bar each), and its
// thumb at least 8 pixels long on the track between them.
int barButton(const PixelRect& bar, bool vertical) {
  // A bar 16 wide and 80 high gets buttons 16 long; at a height of 20 they shrink to 10 and leave
  // no track.
  return vertical ? std::min(bar.width, bar.height / 2) : std::min(bar.height, bar.width / 2);
}
Thumb pixelThumb(const PixelRect& bar, bool vertical, int shown, int total, int first) {
  const int track = (vertical ? bar.height : bar.width) - 2 * barButton(bar, vertical);
  return thumbOf(track, shown, total, first, 8);
}

// The parts of a scroll bar a click can meet.
enum class BarPart { None, Back, PageBack, Thumb, PageForth, Forth };
// The part at `at` along a bar `length` long with arrows `button` long at its ends and the
// thumb on the track between them.
BarPart barPart(int at, int length, int button, const Thumb& thumb) {
  // Works in pixels and in cells alike, as long as all arguments use one unit. For length 80,
  // button 16 and a thumb at 12 with length 12: 16 to 27 is PageBack, 28 to 39 Thumb, 40 to 63
  // PageForth and 64 on Forth.
  if (at < 0 || at >= length) return BarPart::None;
  // Tested before the far arrow, so on a bar of one cell the back arrow wins.
  if (at < button) return BarPart::Back;
  if (at >= length - button) return BarPart::Forth;
  if (thumb.length == 0) return BarPart::None;  // everything shows: nothing to page
  const int along = at - button;
  if (along < thumb.start) return BarPart::PageBack;
  if (along >= thumb.start + thumb.length) return BarPart::PageForth;
  return BarPart::Thumb;
}

int widest(const ListExtra& e) {
  std::size_t w = 0;
  for (std::size_t n : e.widths) w = std::max(w, n);
  return static_cast<int>(w);
}

// Restores the ranges the rest relies on: with 20 items and 5 rows top lies in 0 to 15, column
// leaves no more blank space than needed, and a cursor past the end moves to the last item, or to
// -1 in an empty list. Other code may therefore overshoot top or column and call this. It does not
// ask for a repaint.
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

// The way the cursor moves for keys, clicks and LM_SELECTITEM. The target is clamped, so callers
// may pass an index outside the list; an empty list is left alone.
void moveCursor(HWND hwnd, ListExtra& e, int to) {
  int n = static_cast<int>(e.items.size());
  if (n == 0) return;
  int old = e.cursor;
  e.cursor = std::clamp(to, 0, n - 1);
  showCursor(hwnd, e);
  // LN_SELECT goes out only when the index really changes, so Up on the first line stays quiet. It
  // goes to the owner if there is one, otherwise to the parent.
  if (e.cursor != old) {
    Window* w = currentSystem()->window(hwnd);
    currentSystem()->post(w->owner != 0 ? w->owner : w->parent, WM_CONTROL,
                          MPFROM2SHORT(w->id, LN_SELECT), MPFROMHWND(hwnd));
  }
}

// One scroll bar in pixels: a sunken track, raised arrow buttons at its ends and the raised
// thumb between them.
void paintBarPixels(PixelPainter& p, const PixelRect& bar, bool vertical, int shown, int total,
                    int first) {
  if (bar.empty()) return;
  p.fill(bar, kBarColor);
  const int button = barButton(bar, vertical);
  const PixelRect back = vertical ? PixelRect{bar.x, bar.y, bar.width, button}
                                  : PixelRect{bar.x, bar.y, button, bar.height};
  const PixelRect forth = vertical ? PixelRect{bar.x, bar.bottom() - button, bar.width, button}
                                   : PixelRect{bar.right() - button, bar.y, button, bar.height};
  for (const PixelRect& b : {back, forth}) p.fill(p.box(b, BoxType::Raised), kDialogColor);
  // Grey arrows show that everything fits and there is nothing to scroll.
  const Rgb arrow = total > shown ? kTextColor : kDisabledTextColor;
  const int cx0 = back.x + back.width / 2, cy0 = back.y + back.height / 2;
  const int cx1 = forth.x + forth.width / 2, cy1 = forth.y + forth.height / 2;
  if (vertical) {
    p.triangle(cx0 - 4, cy0 + 2, cx0 + 4, cy0 + 2, cx0, cy0 - 2, arrow);
    p.triangle(cx1 - 4, cy1 - 2, cx1 + 4, cy1 - 2, cx1, cy1 + 2, arrow);
  } else {
    p.triangle(cx0 + 2, cy0 - 4, cx0 + 2, cy0 + 4, cx0 - 2, cy0, arrow);
    p.triangle(cx1 - 2, cy1 - 4, cx1 - 2, cy1 + 4, cx1 + 2, cy1, arrow);
  }
  // The same calculation the mouse handling uses, so the thumb is taken where it is seen.
  const Thumb thumb = pixelThumb(bar, vertical, shown, total, first);
  if (thumb.length == 0) return;
  const PixelRect t =
      vertical ? PixelRect{bar.x, bar.y + button + thumb.start, bar.width, thumb.length}
               : PixelRect{bar.x + button + thumb.start, bar.y, thumb.length, bar.height};
  p.fill(p.box(t, BoxType::Raised), kDialogColor);
}

// In pixels: a sunken box of lines in the list's font, the cursor line in the highlight
// colours with a dotted focus rectangle, and proportional scroll bars.
void paintListPixels(PixelPainter& p, HWND hwnd, ListExtra& e) {
  System* s = currentSystem();
  // The window procedure has no case for a size change, so the view is brought back into range
  // here, before top is used.
  clampView(hwnd, e);
  const Layout l = layoutOf(hwnd);
  const Rgb bg = presColor(hwnd, PP_BACKGROUNDCOLOR).value_or(kWhite);
  const Rgb fg = presColor(hwnd, PP_FOREGROUNDCOLOR).value_or(kTextColor);
  const Rgb hiFg = presColor(hwnd, PP_HILITEFOREGROUNDCOLOR).value_or(kWhite);
  const Rgb hiBg = presColor(hwnd, PP_HILITEBACKGROUNDCOLOR).value_or(kMenuHiliteColor);
  const bool focused = s->focus() == hwnd;
  const FontRequest font = fontOf(hwnd);
  const PixelRect inner = p.box(PixelRect{0, 0, p.width(), p.height()}, BoxType::Sunken);
  p.fill(inner, bg);
  const int n = static_cast<int>(e.items.size());
  // The highlight runs from the border's inside to the scroll bar, so it covers the margin before
  // the text too.
  const int lineWidth = l.vbar.x - inner.x;
  for (int row = 0; row < l.rows && e.top + row < n; ++row) {
    const int index = e.top + row;
    const bool selected = index == e.cursor;
    const int y = l.text.y + row * l.lineHeight;
    if (selected) p.fill(PixelRect{inner.x, y, lineWidth, l.lineHeight}, hiBg);
    // Decoded before cutting, so column counts characters and cannot split a UTF-8 sequence.
    std::u32string chars = decodeText(e.items[static_cast<std::size_t>(index)]);
    // substr throws when its start lies past the end, so a line shorter than the scrolled-off part
    // is shown as empty.
    std::u32string shown = static_cast<int>(chars.size()) > e.column
                               ? chars.substr(static_cast<std::size_t>(e.column))
                               : std::u32string();
    // cols is rounded down, so one more character is kept to fill the partial column at the right
    // edge: 178 pixels at 8 each give 22 columns and 2 pixels over.
    if (static_cast<int>(shown.size()) > l.cols + 1)
      shown.resize(static_cast<std::size_t>(l.cols + 1));
    p.text(l.text.x, y, shown, font, selected ? hiFg : fg);
    if (selected && focused) {
      p.dottedRect(PixelRect{inner.x, y, lineWidth, l.lineHeight}, selected ? hiFg : fg);
    }
  }
  paintBarPixels(p, l.vbar, true, l.rows, n, e.top);
  if (l.horizontal) {
    paintBarPixels(p, l.hbar, false, l.cols, widest(e), e.column);
    // The corner where the two bars meet belongs to neither and is filled separately.
    p.fill(PixelRect{l.vbar.x, l.hbar.y, l.vbar.width, l.hbar.height}, kDialogColor);
  }
}

void paintList(HWND hwnd, ListExtra& e) {
  System* s = currentSystem();
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  // The pixel painter is tried first and the cell painter serves when it is not valid. Both paths
  // must reach WinEndPaint to close the WinBeginPaint above.
  if (PixelPainter pixels(hps); pixels.valid()) {
    paintListPixels(pixels, hwnd, e);
    WinEndPaint(hps);
    return;
  }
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
    // Fills the whole line first, since the text may be shorter than the list is wide.
    if (selected) p.fill(0, row, l.cols, 1, rowBg);
    std::u32string chars = decodeText(e.items[static_cast<std::size_t>(index)]);
    std::u32string shown = static_cast<int>(chars.size()) > e.column
                               ? chars.substr(static_cast<std::size_t>(e.column))
                               : std::u32string();
    p.text32(0, row, shown, rowFg, rowBg, -1, l.cols);
    if (selected && focused) {
      // The focus mark: the cursor line is underlined over the list's width.
      for (int x = 0; x < l.cols; ++x) {
        // Past the end of the text a blank is written, so the underline still reaches the last
        // column.
        char32_t ch =
            x < static_cast<int>(shown.size()) ? shown[static_cast<std::size_t>(x)] : U' ';
        p.glyph(x, row, ch, rowFg, rowBg, kUnderline);
      }
      p.cursor(0, row);
    }
  }
  // Vertical scroll bar in the last column.
  int barX = l.cols;
  // The order matters: the track covers the whole bar, and the arrows and thumb are then drawn
  // over it.
  for (int y = 0; y < l.rows; ++y) p.glyph(barX, y, U'░', kBarMark, kBarColor);
  p.glyph(barX, 0, U'▲', kBarMark, kBarColor);
  // A bar of one row shows the up arrow alone, which matches barPart, where the back arrow wins.
  if (l.rows > 1) p.glyph(barX, l.rows - 1, U'▼', kBarMark, kBarColor);
  if (l.rows > 2) {
    // The track is what the two arrows leave. With 5 rows and 20 items it is 3 cells and the thumb
    // 1; at top 15 the thumb starts at (2 * 15 + 7) / 15 = 2, the cell just above the down arrow.
    Thumb thumb = thumbOf(l.rows - 2, l.rows, n, e.top, 1);
    for (int k = 0; k < thumb.length; ++k) {
      p.glyph(barX, 1 + thumb.start + k, U'█', kBarMark, kBarColor);
    }
  }
  if (l.horizontal) {
    int y = l.rows;
    for (int x = 0; x < l.cols; ++x) p.glyph(x, y, U'░', kBarMark, kBarColor);
    p.glyph(0, y, U'◄', kBarMark, kBarColor);
    if (l.cols > 1) p.glyph(l.cols - 1, y, U'►', kBarMark, kBarColor);
    if (l.cols > 2) {
      Thumb thumb = thumbOf(l.cols - 2, l.cols, widest(e), e.column, 1);
      for (int k = 0; k < thumb.length; ++k) {
        p.glyph(1 + thumb.start + k, y, U'█', kBarMark, kBarColor);
      }
    }
    p.glyph(barX, y, U' ', kBarMark, kBarColor);
  }
  WinEndPaint(hps);
}

// Returns true when the key was used; on false the caller passes the message to the default
// procedure.
bool listKey(HWND hwnd, ListExtra& e, MPARAM mp1, MPARAM mp2) {
  USHORT fs = SHORT1FROMMP(mp1);
  if ((fs & KC_KEYUP) != 0) return false;
  Layout l = layoutOf(hwnd);
  bool ctrl = (fs & KC_CTRL) != 0;
  if ((fs & KC_VIRTUALKEY) != 0) {
    int start = e.cursor < 0 ? 0 : e.cursor;
    switch (SHORT2FROMMP(mp2)) {
      case VK_UP:
        // With nothing selected, Up and Down both select the first line.
        moveCursor(hwnd, e, e.cursor < 0 ? 0 : start - 1);
        return true;
      case VK_DOWN:
        moveCursor(hwnd, e, e.cursor < 0 ? 0 : start + 1);
        return true;
      case VK_PAGEUP:
        // A page is one line less than is shown, so a line of the old page stays in view; it is at
        // least 1, so a list of one row still moves.
        moveCursor(hwnd, e, start - (l.rows - 1 > 0 ? l.rows - 1 : 1));
        return true;
      case VK_PAGEDOWN:
        moveCursor(hwnd, e, start + (l.rows - 1 > 0 ? l.rows - 1 : 1));
        return true;
      case VK_HOME:
        // In a list that scrolls sideways plain Home and End move the columns, and Ctrl is needed
        // to reach the first or last line. In other lists they go to the line either way.
        if (l.horizontal && !ctrl) {
          e.column = 0;
        } else {
          moveCursor(hwnd, e, 0);
        }
        return true;
      case VK_END:
        if (l.horizontal && !ctrl) {
          // Deliberately too far; clampView brings it back. With a widest line of 30 and 20
          // columns it ends at 10.
          e.column = widest(e);
          clampView(hwnd, e);
        } else {
          moveCursor(hwnd, e, static_cast<int>(e.items.size()) - 1);
        }
        return true;
      case VK_LEFT:
      case VK_RIGHT:
        if (!l.horizontal) return false;
        // Ctrl moves by half the shown width, otherwise by one column.
        e.column += (SHORT2FROMMP(mp2) == VK_LEFT ? -1 : 1) * (ctrl ? std::max(l.cols / 2, 1) : 1);
        clampView(hwnd, e);
        return true;
      default:
        break;
    }
  }
  if ((fs & KC_CHAR) != 0 && (fs & (KC_ALT | KC_CTRL)) == 0) {
    char32_t wanted = lowerAscii(SHORT1FROMMP(mp2));
    // Blanks and control characters such as Enter's '\r' are not searched for and stay unhandled.
    if (wanted <= U' ') return false;
    int n = static_cast<int>(e.items.size());
    for (int k = 1; k <= n; ++k) {
      // Starts after the cursor and wraps, trying the cursor's own line last: with 4 items and
      // cursor 2 the order is 3, 0, 1, 2. Pressing a letter again thus steps through the lines
      // that begin with it.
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
// the line for that letter, or the one line that says where all drives come from.
std::string letterTip(const std::string& item) {
  // Blanks before the letter are skipped, so "  C: data" names C. A lower-case letter, or one not
  // directly followed by a colon, gives an empty result.
  std::size_t at = item.find_first_not_of(' ');
  if (at == std::string::npos || at + 1 >= item.size() || item[at + 1] != ':') return "";
  const char letter = item[at];
  if (letter < 'A' || letter > 'Z') return "";
  const std::vector<std::string>& lines = desktopLines();
  for (const std::string& line : lines) {
    if (line.size() >= 2 && line[0] == letter && line[1] == ':') return line;
  }
  // A single line that does not itself have the letter-and-colon form serves for every drive.
  if (lines.size() == 1 && !(lines[0].size() >= 2 && lines[0][1] == ':')) return lines[0];
  return "";
}

// size counts the closing zero: "window" into 5 bytes gives "wind". A null buffer or size 0 leaves
// everything untouched.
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
  // Without the list state, as before WM_CREATE, messages get the default handling.
  if (e == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  int n = static_cast<int>(e->items.size());
  // Read as signed, so that the tests for index < 0 below can catch negative values.
  auto index = static_cast<SHORT>(SHORT1FROMMP(mp1));
  switch (msg) {
    case LM_INSERTITEM: {
      if (mp2 == nullptr) return MRFROMSHORT(LIT_ERROR);
      std::string text = static_cast<const char*>(PVOIDFROMMP(mp2));
      int at = n;
      if (index == LIT_SORTASCENDING || index == LIT_SORTDESCENDING) {
        // Walks past equal items, so a new one lands behind them, and relies on the list being in
        // that order already. The comparison is by bytes, so capitals sort before small letters.
        at = 0;
        while (at < n &&
               (index == LIT_SORTASCENDING ? e->items[static_cast<std::size_t>(at)] <= text
                                           : e->items[static_cast<std::size_t>(at)] >= text)) {
          ++at;
        }
      } else if (index >= 0 && index < n) {
        at = index;
      } else if (index != LIT_END && index >= n) {
        // An index past the end appends instead of failing.
        at = n;
      } else if (index != LIT_END) {
        return MRFROMSHORT(LIT_ERROR);
      }
      e->items.insert(e->items.begin() + at, text);
      e->widths.insert(e->widths.begin() + at, decodeText(text).size());
      // Keeps the same item selected: with the cursor at 2, an insertion at 1 moves it to 3. No
      // LN_SELECT is posted, as the selection has not changed.
      if (e->cursor >= at) ++e->cursor;
      s->invalidate();
      return MRFROMSHORT(at);
    }
    case LM_DELETEITEM:
      if (index < 0 || index >= n) return MRFROMSHORT(n);
      e->items.erase(e->items.begin() + index);
      e->widths.erase(e->widths.begin() + index);
      // Deleting the selected item leaves nothing selected; deleting one above it shifts the
      // cursor along with its item.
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
      // A nonzero mp2 selects and reports the change like a key would. Zero deselects, and only if
      // this item is the selected one.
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
        // A bad index still writes an empty string, so the caller's buffer holds a valid text.
        copyOut("", SHORT2FROMMP(mp1), static_cast<char*>(PVOIDFROMMP(mp2)));
        return MRFROMSHORT(0);
      }
      const std::string& text = e->items[static_cast<std::size_t>(index)];
      copyOut(text, SHORT2FROMMP(mp1), static_cast<char*>(PVOIDFROMMP(mp2)));
      // The bytes copied without the closing zero, by the same rule as copyOut: at most 4 for a
      // buffer of 5, and 0 for a size of 0.
      return MRFROMSHORT(
          std::min<std::size_t>(text.size(), SHORT2FROMMP(mp1) > 0 ? SHORT2FROMMP(mp1) - 1u : 0u));
    }
    case LM_QUERYITEMTEXTLENGTH:
      if (index < 0 || index >= n) return MRFROMSHORT(LIT_ERROR);
      return MRFROMSHORT(e->items[static_cast<std::size_t>(index)].size());
    case LM_SETITEMTEXT:
      if (index < 0 || index >= n || mp2 == nullptr) return MRFROMLONG(FALSE);
      e->items[static_cast<std::size_t>(index)] = static_cast<const char*>(PVOIDFROMMP(mp2));
      // Measured again, or the horizontal range would still follow the old text.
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
      const Layout l = layoutOf(hwnd);
      const int px = static_cast<SHORT>(SHORT1FROMMP(mp1));
      const int py = static_cast<SHORT>(SHORT2FROMMP(mp1));
      // Where the click fell: a line, or a place on a scroll bar, counted along the bar in
      // pixels or in cells.
      BarPart part = BarPart::None;
      bool onVertical = false, onHorizontal = false;
      int line = -1;
      if (s->windows() != nullptr) {
        // The message counts y from the window's bottom and the layout from its top: in a window
        // 100 high, 97 becomes 2.
        const int x = px, y = static_cast<int>(w->cy) - 1 - py;
        if (l.vbar.contains(x, y)) {
          onVertical = true;
          const Thumb thumb = pixelThumb(l.vbar, true, l.rows, n, e->top);
          part = barPart(y - l.vbar.y, l.vbar.height, barButton(l.vbar, true), thumb);
          if (part == BarPart::Thumb) {
            e->drag = ListExtra::Drag::Vertical;
            // Remembers where along the thumb it was taken, so it does not jump to the pointer at
            // the first move. For y 35, a bar at 2, a button of 16 and a thumb at 12 this is 5.
            e->grab = y - l.vbar.y - barButton(l.vbar, true) - thumb.start;
            s->capturePointer(hwnd);
          }
        } else if (l.horizontal && l.hbar.contains(x, y)) {
          onHorizontal = true;
          const Thumb thumb = pixelThumb(l.hbar, false, l.cols, widest(*e), e->column);
          part = barPart(x - l.hbar.x, l.hbar.width, barButton(l.hbar, false), thumb);
          if (part == BarPart::Thumb) {
            e->drag = ListExtra::Drag::Horizontal;
            e->grab = x - l.hbar.x - barButton(l.hbar, false) - thumb.start;
            s->capturePointer(hwnd);
          }
        } else if (y >= l.text.y && x >= l.text.x - kMargin &&
                   (y - l.text.y) / l.lineHeight < l.rows) {
          line = (y - l.text.y) / l.lineHeight;
        }
      } else {
        const CellPos cell = cellOfPoint(hwnd, px, py);
        // In cells the vertical bar is the column right after the text and the horizontal bar the
        // row right after the items.
        if (cell.col == l.cols && cell.row >= 0 && cell.row < l.rows) {
          onVertical = true;
          part = barPart(cell.row, l.rows, 1, thumbOf(l.rows - 2, l.rows, n, e->top, 1));
        } else if (l.horizontal && cell.row == l.rows && cell.col >= 0 && cell.col < l.cols) {
          onHorizontal = true;
          part =
              barPart(cell.col, l.cols, 1, thumbOf(l.cols - 2, l.cols, widest(*e), e->column, 1));
        } else if (cell.col >= 0 && cell.col < l.cols && cell.row >= 0 && cell.row < l.rows) {
          line = cell.row;
        }
      }
      // An arrow scrolls a line (a column), the bar beside the thumb a page that way; the
      // thumb itself stays where it is.
      const int step = part == BarPart::Back ? -1 : part == BarPart::Forth ? 1 : 0;
      const int page = part == BarPart::PageBack ? -1 : part == BarPart::PageForth ? 1 : 0;
      if (onVertical) {
        // Here a page is all the rows shown, with no overlap. Only the view moves; the selection
        // stays, even when it scrolls out of sight.
        e->top += step + page * l.rows;
        clampView(hwnd, *e);
      } else if (onHorizontal) {
        e->column += step + page * std::max(l.cols / 2, 1);
        clampView(hwnd, *e);
      } else if (line >= 0 && e->top + line < n) {
        moveCursor(hwnd, *e, e->top + line);
      }
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1UP:
      e->drag = ListExtra::Drag::None;
      return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE: {
      if (s->windows() == nullptr) return nullptr;
      const Layout l = layoutOf(hwnd);
      const int y = static_cast<int>(w->cy) - 1 - static_cast<SHORT>(SHORT2FROMMP(mp1));
      const int x = static_cast<SHORT>(SHORT1FROMMP(mp1));
      if (e->drag != ListExtra::Drag::None) {
        // The thumb follows the pointer, and the view follows the thumb.
        const bool vertical = e->drag == ListExtra::Drag::Vertical;
        const PixelRect& bar = vertical ? l.vbar : l.hbar;
        const int shown = vertical ? l.rows : l.cols, total = vertical ? n : widest(*e);
        // A reference, so the code below moves top or column without a second copy for the other
        // bar.
        int& first = vertical ? e->top : e->column;
        const Thumb thumb = pixelThumb(bar, vertical, shown, total, first);
        const int free =
            (vertical ? bar.height : bar.width) - 2 * barButton(bar, vertical) - thumb.length;
        // The list may have changed since the button went down; with no thumb, or no room for it
        // to travel, the drag does nothing.
        if (thumb.length == 0 || free <= 0) return nullptr;
        const int start = (vertical ? y - bar.y : x - bar.x) - barButton(bar, vertical) - e->grab;
        const int range = total - shown;
        // The reverse of thumbOf. With 36 free pixels and a range of 15, a thumb start of 12 gives
        // (180 + 18) / 36 = 5, the position that draws the thumb at 12. The clamp covers a pointer
        // beyond the bar's ends.
        const int wanted = std::clamp((start * range + free / 2) / free, 0, range);
        if (wanted != first) {
          first = wanted;
          s->invalidate();
        }
        return nullptr;
      }
      // Over a line that starts with a drive letter: the desktop's line for that letter.
      if (!l.text.contains(x, y)) return nullptr;
      const int line = e->top + (y - l.text.y) / l.lineHeight;
      // The pointer is in the blank space below the last item.
      if (line >= n) return nullptr;
      const std::string tip = letterTip(e->items[static_cast<std::size_t>(line)]);
      if (!tip.empty()) s->showTip(tip);
      return nullptr;
    }
    case WM_WHEEL:
      // Three lines for each unit in mp2; positive values move towards the end of the list.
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

// Scrolls the view and leaves the selection alone, unlike the same keys in listKey. Returns false
// for a window without list state and for keys it does not take, so the caller can use them
// otherwise.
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
      // Past the last full page on purpose; clampView below pulls it back.
      e->top = static_cast<int>(e->items.size());
      break;
    case VK_UP:
    case VK_DOWN:
      // Plain arrows are refused; only with Ctrl do they scroll by a line.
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
