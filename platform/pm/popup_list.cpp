// The pop-up list: keys, clicks and the box with its rows.

#include "platform/pm/popup_list.h"

#include <algorithm>

#include "platform/pm/painter.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {

// Takes any index, so callers can pass -1 or a row worked out from a click without checking it
// first.
bool PopupList::choosable(const std::vector<PopupRow>& rows, int index) {
  if (index < 0 || index >= static_cast<int>(rows.size())) return false;
  const PopupRow& row = rows[static_cast<std::size_t>(index)];
  return !row.separator && row.enabled;
}

// Walks from `from` in the direction of step, wrapping at the ends, and tries each row at most
// once. A start inside the list is itself tried last, so a lone choosable row keeps the cursor.
int PopupList::next(int from, int step) const {
  std::vector<PopupRow> all = rows();
  int n = static_cast<int>(all.size());
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    // The second modulo is needed because % keeps the sign in C++: with n = 5, going up from row 0
    // gives -1, then 4.
    i = ((i + step) % n + n) % n;
    if (choosable(all, i)) return i;
  }
  // No row can be chosen: a valid cursor stays where it is, and a start outside the list gives -1,
  // no current row.
  return from >= 0 && from < n ? from : -1;
}

void PopupList::choose(int index) {
  if (!choosable(rows(), index)) {
    if (look_.closesOnNothing) currentSystem()->closeTracker();
    return;
  }
  // Closing only parks the list until the event is handled: `this` lives on for chosen().
  currentSystem()->closeTracker();
  chosen(index);
}

void PopupList::key(const KeyEvent& key) {
  // The derived list sees the key first, and a true result keeps it from the handling below.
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
      cursor_ = next(-1, 1);
      return;
    case Key::End:
      // Starts one past the last row, so the first step up lands on the last one; Home does the
      // same from -1.
      cursor_ = next(static_cast<int>(all.size()), -1);
      return;
    case Key::Enter:
      choose(cursor_);
      return;
    case Key::Esc:
      currentSystem()->closeTracker();
      return;
    case Key::Char:
      if (key.ch == U' ' && !key.ctrl && !key.alt) {
        choose(cursor_);
        return;
      }
      for (std::size_t i = 0; i < all.size(); ++i) {
        const PopupRow& row = all[i];
        // The sign of the mnemonic is tested before it is used as an index into the label. When
        // two rows share a letter, the first choosable one wins.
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
  CellRect box = boxRect(all);
  // Undoes the layout of draw(): with row0 = 5 and a gap of 1 the first row is at 7, and 7 - 5 - 1
  // - 1 = 0. The border and the gap give indexes outside the list, which choosable() turns down.
  int index = m.row - box.row0 - 1 - look_.gap;
  if (!box.contains(m.col, m.row)) {
    currentSystem()->closeTracker();
  } else if (m.button == 1 && choosable(all, index)) {
    choose(index);
  }
}

// Both mouse() and draw() take the box from here, so a click meets the row that was painted.
CellRect PopupList::boxRect(const std::vector<PopupRow>& rows) const {
  System* s = currentSystem();
  int width = look_.minWidth;
  for (const PopupRow& row : rows) {
    width =
        std::max(width, static_cast<int>(row.label.size() + row.keys.size()) + look_.widthExtra);
  }
  int shown = rows.empty() && !look_.emptyText.empty() ? 1 : static_cast<int>(rows.size());
  // Two border rows and a gap above and below: 3 rows with a gap of 1 make 7.
  int height = shown + 2 + 2 * look_.gap;
  CellPos at = place(width, height);
  // The inner max keeps the upper limit at 0 or more, as std::clamp needs; a box higher than the
  // desktop starts at row 0.
  int row = std::clamp(at.row, 0, std::max(s->desktopRows() - height, 0));
  int col = std::clamp(at.col, 0, std::max(s->screenCols() - width, 0));
  return CellRect{col, row, col + width, row + height};
}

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
  // Centred over the top border, whose line it replaces: a heading of 8 in a box of 20 starts 6
  // columns in.
  int start = box.col0 + (box.col1 - box.col0 - static_cast<int>(heading.size())) / 2;
  for (std::size_t i = 0; i < heading.size(); ++i) {
    put(start + static_cast<int>(i), box.row0, heading[i], kTextColor, kMenuColor);
  }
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
    // The cursor colours win over the disabled ones.
    Rgb fg = current ? kWhite : !d.enabled ? kDisabledTextColor : kTextColor;
    for (int c = 1; c <= inner; ++c) put(box.col0 + c, row, U' ', fg, bg);
    // The label starts after the border and one blank, and is cut at the last column inside the
    // right border.
    for (std::size_t k = 0; k < d.label.size() && static_cast<int>(k) + 2 <= inner; ++k) {
      put(box.col0 + 2 + static_cast<int>(k), row, d.label[k], fg, bg,
          static_cast<int>(k) == d.mnemonic ? kUnderline : std::uint8_t{0});
    }
    // Right-aligned with one blank before the border. Drawn after the label, so the keys win where
    // the two overlap.
    int keysAt = box.col1 - 2 - static_cast<int>(d.keys.size());
    for (std::size_t k = 0; k < d.keys.size(); ++k) {
      put(keysAt + static_cast<int>(k), row, d.keys[k], fg, bg);
    }
  }
}

}  // namespace volsum::pm
