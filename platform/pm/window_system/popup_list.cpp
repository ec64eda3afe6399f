// The pop-up list: keys, clicks and the box with its rows.

#include "platform/pm/window_system/popup_list.h"

#include <algorithm>

#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {
namespace {

constexpr Rgb grey12() { return Rgb{128, 128, 128}; }

}  // namespace

// Accepts any index, so callers may pass a cursor of -1 or a row worked out from a click without
// checking it first.
bool PopupList::choosable(const std::vector<PopupRow>& rows, int index) {
  if (index < 0 || index >= static_cast<int>(rows.size())) return false;
  const PopupRow& row = rows[static_cast<std::size_t>(index)];
  return !row.separator && row.enabled;
}

// Finds the next row that can be chosen, wrapping at both ends. It tries at most as many rows as
// there are, so a list of separators or disabled rows can't loop forever.
int PopupList::next(int from, int step) const {
  std::vector<PopupRow> all = rows();
  int n = static_cast<int>(all.size());
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    // The second modulo is for negative steps, where % gives a negative result: from 0 by -1 in 4
    // rows, (-1 + 4) % 4 is 3.
    i = ((i + step) % n + n) % n;
    if (choosable(all, i)) return i;
  }
  // With nothing to choose, a valid start is kept, while a start outside the list, as Home and End
  // pass, gives -1.
  return from >= 0 && from < n ? from : -1;
}

void PopupList::choose(int index) {
  // The rows are asked for again here, so the index must refer to the current list. A row that
  // can't be chosen leaves the list open unless its look says otherwise.
  if (!choosable(rows(), index)) {
    if (look_.closesOnNothing) currentSystem()->closeTracker();
    return;
  }
  // Closing only parks the list until the event is handled: `this` lives on for chosen().
  currentSystem()->closeTracker();
  chosen(index);
}

void PopupList::key(const KeyEvent& key) {
  // The derived list sees each key first and can keep it from the handling below.
  if (ownKey(key)) return;
  std::vector<PopupRow> all = rows();
  switch (key.key) {
    case Key::Up:
      cursor_ = next(cursor_, -1);
      return;
    case Key::Down:
      cursor_ = next(cursor_, 1);
      return;
    case Key::Home:
      // Starting just outside the list makes the first step land on row 0, or for End on the last
      // row, and go on from there past rows that can't be chosen.
      cursor_ = next(-1, 1);
      return;
    case Key::End:
      cursor_ = next(static_cast<int>(all.size()), -1);
      return;
    case Key::Enter:
      choose(cursor_);
      return;
    case Key::Esc:
      currentSystem()->closeTracker();
      return;
    case Key::Char:
      // A plain space acts as Enter; with Ctrl or Alt it goes on to the mnemonics like any other
      // character.
      if (key.ch == U' ' && !key.ctrl && !key.alt) {
        choose(cursor_);
        return;
      }
      for (std::size_t i = 0; i < all.size(); ++i) {
        const PopupRow& row = all[i];
        // A negative mnemonic means none. Any other must be a valid index into the label, as it
        // isn't checked against the length. If two rows share a letter, the upper one is chosen.
        if (choosable(all, static_cast<int>(i)) && row.mnemonic >= 0 &&
            lowerAscii(row.label[static_cast<std::size_t>(row.mnemonic)]) == lowerAscii(key.ch)) {
          choose(static_cast<int>(i));
          return;
        }
      }
      return;
    default:
      return;
  }
}

void PopupList::mouse(const MouseEvent& m) {
  if (!m.press) return;
  std::vector<PopupRow> all = rows();
  // A nonzero frame means the position is in pixels of that window; otherwise it is in cells of
  // the screen.
  if (m.frame != 0) {
    // Over windows of their own: a click in the pop-up window chooses its row; anywhere else
    // closes the list.
    if (m.frame != kPopupWindow) {
      currentSystem()->closeTracker();
      return;
    }
    int height = 0;
    SurfaceMetrics& metrics = currentSystem()->metrics();
    const int scale = metrics.pixelScale();
    // Lays the rows out with the same function as drawWindows(), so clicks match what is seen. The
    // line height and scale here must agree with those used for drawing.
    std::vector<int> tops = pixelRows(all, metrics.lineHeight(kDialogFont), scale, &height);
    for (std::size_t i = 0; i < all.size(); ++i) {
      // A row reaches down to the top of the next; the last one ends at the bottom margin. The
      // ranges don't overlap, so one click chooses at most one row.
      int bottom = i + 1 < tops.size() ? tops[i + 1] : height - 3 * scale;
      if (m.y >= tops[i] && m.y < bottom && m.button == 1 && choosable(all, static_cast<int>(i))) {
        choose(static_cast<int>(i));
      }
    }
    return;
  }
  CellRect box = boxRect(all);
  // Takes off the border line and the gap. With the box at row 5 and no gap, a click on row 6
  // gives index 0; the border itself gives -1, which can't be chosen and leaves the list open.
  int index = m.row - box.row0 - 1 - look_.gap;
  if (!box.contains(m.col, m.row)) {
    currentSystem()->closeTracker();
  } else if (m.button == 1 && choosable(all, index)) {
    choose(index);
  }
}

// Sizes the box in cells and keeps it on the screen. Both mouse() and draw() use it, so they agree
// on where the rows are.
CellRect PopupList::boxRect(const std::vector<PopupRow>& rows) const {
  System* s = currentSystem();
  int width = look_.minWidth;
  for (const PopupRow& row : rows) {
    width =
        std::max(width, static_cast<int>(row.label.size() + row.keys.size()) + look_.widthExtra);
  }
  // An empty list still gets one row when there is a text to show in it. The height then adds the
  // two border lines and a gap above and below.
  int shown = rows.empty() && !look_.emptyText.empty() ? 1 : static_cast<int>(rows.size());
  int height = shown + 2 + 2 * look_.gap;
  CellPos at = place(width, height);
  // The inner max keeps the upper bound from dropping below 0, which std::clamp doesn't allow; a
  // box taller than the desktop starts at row 0.
  int row = std::clamp(at.row, 0, std::max(s->desktopRows() - height, 0));
  int col = std::clamp(at.col, 0, std::max(s->screenCols() - width, 0));
  return CellRect{col, row, col + width, row + height};
}

// Returns the top of each row and sets the full height, margins included. For a line height of 16
// at scale 1 without a heading, a row, a separator and a row have tops 3, 23 and 30, and the
// height is 53.
std::vector<int> PopupList::pixelRows(const std::vector<PopupRow>& rows, int lineHeight, int scale,
                                      int* height) const {
  std::vector<int> tops;
  const int row = lineHeight + 4 * scale;
  int y = 3 * scale + (look_.heading.empty() ? 0 : row);
  for (const PopupRow& r : rows) {
    tops.push_back(y);
    y += r.separator ? 7 * scale : row;
  }
  if (rows.empty() && !look_.emptyText.empty()) y += row;
  *height = y + 3 * scale;
  return tops;
}

// Measures the rows, places the pop-up window, paints it and then shows it.
void PopupList::drawWindows(DesktopWindows& windows) {
  System* s = currentSystem();
  const std::vector<PopupRow> all = rows();
  const FontRequest font = kDialogFont;
  const FontMetrics m = windows.metrics(font);
  const int gap = 2 * m.averageWidth;
  // The bevel, the paddings and the separators are pixels at the pixel scale 1.
  const int scale = pixelScale(windows);
  int labels = 0, keys = 0;
  for (const PopupRow& row : all) {
    labels = std::max(labels, windows.textWidth(font, row.label));
    keys = std::max(keys, windows.textWidth(font, row.keys));
  }
  // The heading and the empty text count as labels, so the window is wide enough for them too.
  labels = std::max(
      {labels, windows.textWidth(font, look_.heading), windows.textWidth(font, look_.emptyText)});
  int height = 0;
  const std::vector<int> tops = pixelRows(all, m.height(), scale, &height);
  FramePlacement place;
  place.popup = true;
  place.width =
      std::max(gap + labels + (keys > 0 ? gap + keys : 0) + gap, look_.minWidth * 8 * scale);
  place.height = height;
  HWND frame = anchor();
  Window* w = s->window(frame);
  if (w != nullptr) {
    place.owner = frame;
    place.x = static_cast<int>(w->x);
    // Window positions count up from the bottom of the desktop, placements down from the top: on a
    // desktop 768 high, a window at y 500 and 200 high has its top at 68.
    place.y = static_cast<int>(s->desktopHeight() - w->y - w->cy);
  } else {
    place.x = static_cast<int>(s->desktopWidth() - place.width) / 2;
    place.y = static_cast<int>(s->desktopHeight() - place.height) / 2;
  }
  Canvas& c = windows.draw(kPopupWindow, place);
  const PixelRect whole{0, 0, place.width, place.height};
  c.setClip(whole);
  c.fill(whole, kMenuColor);
  // The bevel drawn straight on the canvas: the list has no window of the window system.
  PixelRect inner = whole;
  // Each ring is painted once at full thickness. The two rings of a pop-up take 2 * scale, which
  // leaves one more `scale` before the first row at 3 * scale.
  for (const BoxRing& ring : boxRings(BoxType::Popup)) {
    c.fill(PixelRect{inner.x, inner.y, inner.width, scale}, ring.topLeft);
    c.fill(PixelRect{inner.x, inner.y, scale, inner.height}, ring.topLeft);
    c.fill(PixelRect{inner.x, inner.bottom() - scale, inner.width, scale}, ring.bottomRight);
    c.fill(PixelRect{inner.right() - scale, inner.y, scale, inner.height}, ring.bottomRight);
    inner = PixelRect{inner.x + scale, inner.y + scale, inner.width - 2 * scale,
                      inner.height - 2 * scale};
  }
  auto put = [&](int x, int top, std::u32string_view text, Rgb colour, int underline) {
    std::u32string safe;
    for (char32_t ch : text) safe.push_back(safeGlyph(ch));
    // The text sits 2 * scale below the row's top, half of the 4 * scale that pixelRows() adds to
    // the line height, so it is centred in the row.
    c.text(x, top + 2 * scale + m.ascent, safe, font, colour);
    if (underline >= 0 && underline < static_cast<int>(safe.size())) {
      const std::u32string_view v(safe);
      const int before = windows.textWidth(font, v.substr(0, static_cast<std::size_t>(underline)));
      const int width = windows.textWidth(font, v.substr(static_cast<std::size_t>(underline), 1));
      c.fill(PixelRect{x + before, top + 2 * scale + m.ascent + scale, std::max(width, 1), scale},
             colour);
    }
  };
  if (!look_.heading.empty()) {
    put((place.width - windows.textWidth(font, look_.heading)) / 2, 3 * scale, look_.heading,
        kTextColor, -1);
  }
  if (all.empty() && !look_.emptyText.empty()) {
    // Works back from the bottom to the slot pixelRows() reserved: with a line height of 16 at
    // scale 1 and no heading, 26 - 3 - 16 - 4 gives 3.
    put(gap, height - 3 * scale - m.height() - 4 * scale, look_.emptyText, kDisabledTextColor, -1);
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    const PopupRow& d = all[i];
    const int top = tops[i];
    if (d.separator) {
      c.fill(PixelRect{inner.x + 2 * scale, top + 3 * scale, inner.width - 4 * scale, scale},
             grey12());
      c.fill(PixelRect{inner.x + 2 * scale, top + 4 * scale, inner.width - 4 * scale, scale},
             kWhite);
      continue;
    }
    const bool current = static_cast<int>(i) == cursor_;
    const Rgb fg = current ? kWhite : !d.enabled ? kDisabledTextColor : kTextColor;
    if (current) {
      // The bar must be painted before the text, which it would otherwise cover.
      c.fill(PixelRect{inner.x, top, inner.width, m.height() + 4 * scale}, kMenuHiliteColor);
    }
    put(gap, top, d.label, fg, d.mnemonic);
    if (!d.keys.empty()) {
      put(place.width - gap - windows.textWidth(font, d.keys), top, d.keys, fg, -1);
    }
  }
  windows.show(kPopupWindow);
}

// Paints the list into character cells. Later steps overwrite earlier ones: background, border
// lines, corners, then the heading on the top border.
void PopupList::draw(CellGrid& grid) {
  std::vector<PopupRow> all = rows();
  CellRect box = boxRect(all);
  int inner = box.col1 - box.col0 - 2;
  auto put = [&](int col, int row, char32_t ch, Rgb fg, Rgb bg, std::uint8_t attr = 0) {
    grid.set(col, row, Cell{ch, fg, bg, attr});
  };
  for (int row = box.row0; row < box.row1; ++row) {
    for (int col = box.col0; col < box.col1; ++col) put(col, row, U' ', kTextColor, kMenuColor);
  }
  for (int col = box.col0 + 1; col < box.col1 - 1; ++col) {
    put(col, box.row0, U'─', kTextColor, kMenuColor);
    put(col, box.row1 - 1, U'─', kTextColor, kMenuColor);
  }
  for (int row = box.row0 + 1; row < box.row1 - 1; ++row) {
    put(box.col0, row, U'│', kTextColor, kMenuColor);
    put(box.col1 - 1, row, U'│', kTextColor, kMenuColor);
  }
  put(box.col0, box.row0, U'┌', kTextColor, kMenuColor);
  put(box.col1 - 1, box.row0, U'┐', kTextColor, kMenuColor);
  put(box.col0, box.row1 - 1, U'└', kTextColor, kMenuColor);
  put(box.col1 - 1, box.row1 - 1, U'┘', kTextColor, kMenuColor);
  const std::u32string& heading = look_.heading;
  // Centres the heading: 6 characters in a box 20 wide start 7 cells in.
  int start = box.col0 + (box.col1 - box.col0 - static_cast<int>(heading.size())) / 2;
  for (std::size_t i = 0; i < heading.size(); ++i) {
    put(start + static_cast<int>(i), box.row0, heading[i], kTextColor, kMenuColor);
  }
  // This must stay the inverse of the index computed in mouse(), or clicks would choose a
  // different row.
  int first = box.row0 + 1 + look_.gap;
  if (all.empty()) {
    for (std::size_t i = 0; i < look_.emptyText.size(); ++i) {
      put(box.col0 + 2 + static_cast<int>(i), first, look_.emptyText[i], kDisabledTextColor,
          kMenuColor);
    }
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    int row = first + static_cast<int>(i);
    const PopupRow& d = all[i];
    if (d.separator) {
      put(box.col0, row, U'├', kTextColor, kMenuColor);
      for (int c = 1; c <= inner; ++c) put(box.col0 + c, row, U'─', kTextColor, kMenuColor);
      put(box.col1 - 1, row, U'┤', kTextColor, kMenuColor);
      continue;
    }
    bool current = static_cast<int>(i) == cursor_;
    Rgb bg = current ? kMenuHiliteColor : kMenuColor;
    Rgb fg = current ? kWhite : !d.enabled ? kDisabledTextColor : kTextColor;
    // The whole inside of the row is painted first, so the cursor's bar reaches from border to
    // border whatever the label's length.
    for (int c = 1; c <= inner; ++c) put(box.col0 + c, row, U' ', fg, bg);
    // The label starts after one blank cell and is cut where it would reach the right border.
    for (std::size_t k = 0; k < d.label.size() && static_cast<int>(k) + 2 <= inner; ++k) {
      put(box.col0 + 2 + static_cast<int>(k), row, d.label[k], fg, bg,
          static_cast<int>(k) == d.mnemonic ? kUnderline : std::uint8_t{0});
    }
    // The keys end one blank cell before the border. They are drawn after the label, so they win
    // where the two would overlap.
    int keysAt = box.col1 - 2 - static_cast<int>(d.keys.size());
    for (std::size_t k = 0; k < d.keys.size(); ++k) {
      put(keysAt + static_cast<int>(k), row, d.keys[k], fg, bg);
    }
  }
}

}  // namespace volsum::pm
