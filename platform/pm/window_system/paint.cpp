// Presentation spaces and drawing: WinBeginPaint, WinFillRect, WinDrawText, and the cell
// painter the controls draw with.

#include <algorithm>
#include <cstring>

#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {

// Turns PM drawing calls into cells or surface drawing, with the current System holding the
// presentation spaces, the cell grid and the cursor. WinBeginPaint gets a space from that System,
// and its handle must still be known there when a drawing call looks it up; WinEndPaint gives it
// back. From the handle, Painter writes straight into the cell grid, while WinFillRect and
// WinDrawText go through a Surface and then invalidate the screen. Colour indexes are resolved on
// the way, and an index not listed here becomes the caller's fallback, as CLR_DEFAULT text does.
// Without a current System the Win calls return 0 or FALSE.
Rgb colorOf(LONG clr, Rgb fallback) {
  switch (clr) {
    case CLR_BLACK:
      return Rgb{0, 0, 0};
    case CLR_WHITE:
      return Rgb{255, 255, 255};
    case CLR_BLUE:
      return Rgb{0, 0, 255};
    case CLR_RED:
      return Rgb{255, 0, 0};
    case CLR_PINK:
      return Rgb{255, 0, 255};
    case CLR_GREEN:
      return Rgb{0, 255, 0};
    case CLR_CYAN:
      return Rgb{0, 255, 255};
    case CLR_YELLOW:
      return Rgb{255, 255, 0};
    case CLR_NEUTRAL:
      return Rgb{0, 0, 0};
    case CLR_DARKGRAY:
      return Rgb{128, 128, 128};
    case CLR_DARKBLUE:
      return Rgb{0, 0, 128};
    case CLR_DARKRED:
      return Rgb{128, 0, 0};
    case CLR_DARKPINK:
      return Rgb{128, 0, 128};
    case CLR_DARKGREEN:
      return Rgb{0, 128, 0};
    case CLR_DARKCYAN:
      return Rgb{0, 128, 128};
    case CLR_BROWN:
      return Rgb{128, 128, 0};
    case CLR_PALEGRAY:
      return Rgb{204, 204, 204};
    case CLR_BACKGROUND:
      return kDialogColor;
    default:
      return fallback;
  }
}

// Reads a colour set on this window itself, since QPF_NOINHERIT keeps the owner chain out. Any
// answer but exactly four bytes counts as no colour.
std::optional<Rgb> presColor(HWND hwnd, ULONG id) {
  std::uint8_t bytes[4] = {};
  if (WinQueryPresParam(hwnd, id, 0, nullptr, 4, bytes, QPF_NOINHERIT) != 4) return std::nullopt;
  // Assembled low byte first and without the fourth byte: 01 02 03 00 gives 0x030201.
  std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) |
                        (static_cast<std::uint32_t>(bytes[1]) << 8) |
                        (static_cast<std::uint32_t>(bytes[2]) << 16);
  return rgbFromLong(value);
}

char32_t lowerAscii(char32_t ch) { return ch >= U'A' && ch <= U'Z' ? ch + 32 : ch; }

// Scans once, copying characters to shown while taking out the markers. "Save ~As" gives "Save As"
// with index 5, and "~~" gives one literal '~'. After the first mark, later ones lose their '~'
// but mark nothing; a single '~' at the end is dropped.
MnemonicText parseMnemonic(std::string_view text) {
  MnemonicText out;
  std::u32string chars = decodeText(text);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U'~' && i + 1 < chars.size()) {
      if (chars[i + 1] == U'~') {
        out.shown.push_back(U'~');
      } else if (out.mnemonic < 0) {
        // Taken before the push, so it indexes the shown text rather than the source, whose
        // positions shift with each '~' removed.
        out.mnemonic = static_cast<int>(out.shown.size());
        out.shown.push_back(chars[i + 1]);
      } else {
        out.shown.push_back(chars[i + 1]);
      }
      // Skips the character already consumed; otherwise the second '~' of a pair would be read as
      // a new marker.
      ++i;
    } else if (chars[i] != U'~') {
      out.shown.push_back(chars[i]);
    }
  }
  return out;
}

char32_t mnemonicOf(std::string_view text) {
  MnemonicText m = parseMnemonic(text);
  return m.mnemonic < 0 ? 0 : lowerAscii(m.shown[static_cast<std::size_t>(m.mnemonic)]);
}

// Resolves the handle once and keeps the window's cell area as it was then. With no system or an
// unknown handle space_ stays null, which the drawing methods test first.
Painter::Painter(HPS hps) {
  System* s = currentSystem();
  if (s == nullptr) return;
  space_ = s->space(hps);
  if (space_ != nullptr) area_ = s->cellRect(space_->hwnd);
}

void Painter::glyph(int x, int y, char32_t ch, Rgb fg, std::optional<Rgb> bg, std::uint8_t attr) {
  if (space_ == nullptr) return;
  int col = area_.col0 + x;
  int row = area_.row0 + y;
  if (!space_->clip.contains(col, row)) return;
  CellGrid& grid = currentSystem()->grid();
  if (!grid.contains(col, row)) return;
  // Starts from the cell already there, so that an empty bg leaves its background in place.
  Cell cell = grid.at(col, row);
  cell.ch = ch;
  cell.fg = fg;
  if (bg) cell.bg = *bg;
  cell.attr = attr;
  grid.set(col, row, cell);
}

void Painter::fill(int x, int y, int w, int h, Rgb bg, char32_t ch, Rgb fg) {
  // What glyph() would do cell by cell: the cells of the area inside the clip (and the grid).
  if (space_ == nullptr || w <= 0 || h <= 0) return;
  const PixelRect& clip = space_->clip;
  // Intersects two half-open ranges: area column 10 with x 2 and w 5 covers 12 up to 17, and a
  // clip ending at 15 leaves 12 to 14.
  const int col0 = std::max(area_.col0 + x, clip.x);
  const int row0 = std::max(area_.row0 + y, clip.y);
  const int col1 = std::min(area_.col0 + x + w, clip.right());
  const int row1 = std::min(area_.row0 + y + h, clip.bottom());
  currentSystem()->grid().fill(col0, row0, col1, row1, Cell{ch, fg, bg, 0});
}

int Painter::text32(int x, int y, const std::u32string& chars, Rgb fg, std::optional<Rgb> bg,
                    int underline, int maxWidth) {
  int n = static_cast<int>(chars.size());
  // A negative maxWidth means no limit. One character takes one column, and the result counts
  // columns the clip hides too, so callers can go on from x plus the result.
  if (maxWidth >= 0) n = std::min(n, maxWidth);
  for (int i = 0; i < n; ++i) {
    glyph(x + i, y, chars[static_cast<std::size_t>(i)], fg, bg,
          i == underline ? kUnderline : std::uint8_t{0});
  }
  return n;
}

int Painter::text(int x, int y, std::string_view codePageText, Rgb fg, std::optional<Rgb> bg,
                  bool mnemonic, int maxWidth) {
  if (mnemonic) {
    MnemonicText m = parseMnemonic(codePageText);
    return text32(x, y, m.shown, fg, bg, m.mnemonic, maxWidth);
  }
  return text32(x, y, decodeText(codePageText), fg, bg, -1, maxWidth);
}

void Painter::cursor(int x, int y) {
  if (space_ == nullptr) return;
  int col = area_.col0 + x;
  int row = area_.row0 + y;
  if (space_->clip.contains(col, row)) currentSystem()->setCursor(col, row);
}

// Converts top-down cells to PM's bottom-up pixels, relative to the space's origin. With 25 rows
// and origin 0, screen row 0 one cell high gets top 400 and bottom 384.
RECTL Painter::pixelRect(int x, int y, int w, int h) const {
  RECTL r{};
  if (space_ == nullptr) return r;
  System* s = currentSystem();
  int rows = s->desktopRows();
  // Cell (col, row) spans desktop pixels [col * 8, col * 8 + 8) x [(rows - 1 - row) * 16, +16).
  LONG left = (area_.col0 + x) * kCellWidth - space_->originX;
  LONG right = (area_.col0 + x + w) * kCellWidth - space_->originX;
  LONG top = (rows - (area_.row0 + y)) * kCellHeight - space_->originY;
  LONG bottom = (rows - (area_.row0 + y + h)) * kCellHeight - space_->originY;
  r = RECTL{left, bottom, right, top};
  return r;
}

}  // namespace volsum::pm

using volsum::pm::currentSystem;

// The HPS passed in is ignored, and the rectangle reported is the whole window, not just the part
// needing paint.
HPS WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint) {
  volsum::pm::System* s = currentSystem();
  if (s == nullptr) return 0;
  HPS hps = s->beginPaint(hwnd);
  if (prclPaint != nullptr) WinQueryWindowRect(hwnd, prclPaint);
  return hps;
}

BOOL WinEndPaint(HPS hps) {
  volsum::pm::System* s = currentSystem();
  if (s == nullptr || s->space(hps) == nullptr) return FALSE;
  s->endPaint(hps);
  return TRUE;
}

// Shares the paint path, so a space obtained here follows the same rules and ends in the same way.
HPS WinGetPS(HWND hwnd) { return WinBeginPaint(hwnd, 0, nullptr); }
BOOL WinReleasePS(HPS hps) { return WinEndPaint(hps); }

BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor) {
  volsum::pm::System* s = currentSystem();
  if (s == nullptr || prcl == nullptr || s->space(hps) == nullptr) return FALSE;
  volsum::pm::Surface::of(hps)->fillWindowRect(
      *prcl, volsum::pm::colorOf(lColor, volsum::pm::kDialogColor));
  s->invalidate();
  return TRUE;
}

// The text in the window's font, aligned in the rectangle by the DT_* flags and cut to it.
LONG WinDrawText(HPS hps, LONG cchText, PCCH lpchText, PRECTL prcl, LONG clrFore, LONG clrBack,
                 ULONG flCmd) {
  using volsum::pm::Rect;
  volsum::pm::System* s = currentSystem();
  if (s == nullptr || lpchText == nullptr || prcl == nullptr) return 0;
  volsum::pm::PaintSpace* space = s->space(hps);
  if (space == nullptr) return 0;
  // A negative count means the text ends at its NUL; otherwise exactly cchText bytes are taken.
  std::size_t length = cchText < 0 ? std::strlen(lpchText) : static_cast<std::size_t>(cchText);
  std::string_view text(lpchText, length);
  std::unique_ptr<volsum::pm::Surface> surface = volsum::pm::Surface::of(hps);
  volsum::pm::Surface& p = *surface;
  volsum::pm::SurfaceMetrics& metrics = p.metrics();
  const Rect r = p.fromWindow(*prcl);
  if (r.empty()) return 0;
  const volsum::pm::FontRequest font = volsum::pm::fontOf(space->hwnd);
  const volsum::pm::Rgb fg = volsum::pm::colorOf(clrFore, volsum::pm::kTextColor);
  std::optional<volsum::pm::Rgb> bg;
  // CLR_DEFAULT leaves bg empty, so the text is drawn without a background and DT_ERASERECT below
  // has nothing to fill with.
  if (clrBack != CLR_DEFAULT) bg = volsum::pm::colorOf(clrBack, volsum::pm::kDialogColor);
  volsum::pm::MnemonicText m;
  if ((flCmd & DT_MNEMONIC) != 0) {
    m = volsum::pm::parseMnemonic(text);
  } else {
    m.shown = volsum::pm::decodeText(text);
  }
  if ((flCmd & DT_ERASERECT) != 0 && bg) p.fill(r, *bg);
  // Capped at the rectangle, so centring or right-aligning long text never starts left of it. In
  // 100 pixels, text 60 wide moves 20 when centred and 40 when right-aligned. The same width is
  // the limit for the characters counted at the end.
  const int width = std::min(metrics.textWidth(font, m.shown), r.width);
  const int line = metrics.lineHeight(font);
  int x = r.x, y = r.y;
  if ((flCmd & DT_CENTER) != 0) x += (r.width - width) / 2;
  if ((flCmd & DT_RIGHT) != 0) x += r.width - width;
  if ((flCmd & DT_VCENTER) != 0) y += (r.height - line) / 2;
  // Assigns rather than adds, so DT_BOTTOM wins if DT_VCENTER is also set.
  if ((flCmd & DT_BOTTOM) != 0) y = r.bottom() - line;
  // The limit is what remains right of x, so aligned text is still cut at the rectangle's edge.
  p.text(x, y, m.shown, font, fg, bg, m.mnemonic, r.right() - x);
  s->invalidate();
  // The characters that fit.
  std::size_t n = m.shown.size();
  while (n > 0 && metrics.textWidth(font, std::u32string_view(m.shown).substr(0, n)) > width) --n;
  return static_cast<LONG>(n);
}
