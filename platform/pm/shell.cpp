// The shell: the switch list and the Window List that shows it, minimised windows as icons on
// the desktop, the desktop line, and the bell.

#include "platform/pm/shell.h"

#include <algorithm>
#include <cstring>

#include "platform/pm/desktop.h"
#include "platform/pm/frame.h"
#include "platform/pm/painter.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {
namespace {

// Columns from the start of one icon slot to the next, the space between them included.
constexpr int kSlotWidth = 14;

// Cursor positions and click rows in the Window List are indexes into this result, not into the
// full switch list. It is built anew on each call, so an entry drops out as soon as its window is
// gone, and the entries after it move up.
std::vector<SwitchEntry> visibleEntries() {
  std::vector<SwitchEntry> out;
  System* s = currentSystem();
  for (const SwitchEntry& e : s->switches()) {
    if (e.data.uchVisibility == SWL_VISIBLE && s->window(e.data.hwnd) != nullptr) {
      out.push_back(e);
    }
  }
  return out;
}

std::string titleOf(const SWCNTRL& data) {
  // The length is bounded by the array, so a title that fills it without a terminator is still
  // read correctly.
  return std::string(data.szSwtitle, strnlen(data.szSwtitle, sizeof data.szSwtitle));
}

// The Window List: the switch titles; Enter or a click switches to one, Esc closes.
class WindowListTracker : public Tracker {
 public:
  // Starts on the entry of the active window, so Enter straight away switches to that one. Without
  // a match the cursor stays on the first row.
  WindowListTracker() {
    std::vector<SwitchEntry> entries = visibleEntries();
    HWND active = currentSystem()->active();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].data.hwnd == active) cursor_ = static_cast<int>(i);
    }
  }

  void key(const KeyEvent& key) override {
    System* s = currentSystem();
    std::vector<SwitchEntry> entries = visibleEntries();
    int n = static_cast<int>(entries.size());
    switch (key.key) {
      case Key::Up:
        // Adding n - 1 instead of subtracting 1 keeps the value from going negative: with 4
        // entries, row 0 goes to (0 + 3) % 4 = 3. The test for 0 avoids a modulo by zero.
        cursor_ = n == 0 ? 0 : (cursor_ + n - 1) % n;
        return;
      case Key::Down:
        cursor_ = n == 0 ? 0 : (cursor_ + 1) % n;
        return;
      case Key::Home:
        cursor_ = 0;
        return;
      case Key::End:
        // An empty list would give -1 here; the max holds the cursor at 0.
        cursor_ = std::max(n - 1, 0);
        return;
      case Key::Enter:
        choose(cursor_);
        return;
      case Key::Esc:
        s->closeTracker();
        return;
      case Key::Char:
        // The desktop line offers Ctrl+W to open this list, and the same key closes it again.
        if (key.ctrl && lowerAscii(key.ch) == U'w') s->closeTracker();
        if (key.ch == U' ' && !key.ctrl && !key.alt) choose(cursor_);
        return;
      default:
        return;
    }
  }

  void mouse(const MouseEvent& m) override {
    if (!m.press) return;
    CellRect box = boxRect();
    // One border row and one blank row lie above the first title, the same offset of 2 that draw()
    // uses.
    int index = m.row - box.row0 - 2;
    if (!box.contains(m.col, m.row)) {
      currentSystem()->closeTracker();
    } else if (m.button == 1 && index >= 0 && index < static_cast<int>(visibleEntries().size())) {
      choose(index);
    }
  }

  void draw(CellGrid& grid) override {
    std::vector<SwitchEntry> entries = visibleEntries();
    CellRect box = boxRect();
    auto put = [&](int col, int row, char32_t ch, Rgb fg, Rgb bg) {
      grid.set(col, row, Cell{ch, fg, bg, 0});
    };
    for (int row = box.row0; row < box.row1; ++row) {
      // Painted from back to front: background, border, corners, heading, then the rows, each
      // covering what lies below it.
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
    std::u32string heading = U" Window List ";
    int start = box.col0 + (box.col1 - box.col0 - static_cast<int>(heading.size())) / 2;
    for (std::size_t i = 0; i < heading.size(); ++i) {
      put(start + static_cast<int>(i), box.row0, heading[i], kTextColor, kMenuColor);
    }
    if (entries.empty()) {
      std::u32string none = U"(no windows)";
      for (std::size_t i = 0; i < none.size(); ++i) {
        put(box.col0 + 2 + static_cast<int>(i), box.row0 + 2, none[i], kDisabledTextColor,
            kMenuColor);
      }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      int row = box.row0 + 2 + static_cast<int>(i);
      bool current = static_cast<int>(i) == cursor_;
      Rgb fg = current ? kWhite : kTextColor, bg = current ? kMenuHiliteColor : kMenuColor;
      for (int col = box.col0 + 1; col < box.col1 - 1; ++col) put(col, row, U' ', fg, bg);
      std::u32string title = decodeUtf8(titleOf(entries[i].data));
      // Long titles stop before the right border, which matters when the list has changed since
      // the box was measured.
      for (std::size_t k = 0; k < title.size() && box.col0 + 2 + static_cast<int>(k) < box.col1 - 1;
           ++k) {
        put(box.col0 + 2 + static_cast<int>(k), row, title[k], fg, bg);
      }
    }
  }

  std::string hint() const override {
    return " Window List: Up/Down choose  Enter switches to the window  Esc closes";
  }

 private:
  CellRect boxRect() const {
    System* s = currentSystem();
    std::vector<SwitchEntry> entries = visibleEntries();
    int width = 24;
    for (const SwitchEntry& e : entries) {
      // The 5 columns are two borders, one blank before the title and two after it, so a title of
      // 30 characters makes a box 35 wide. Widths count decoded characters, not bytes.
      width = std::max(width, static_cast<int>(decodeUtf8(titleOf(e.data)).size()) + 5);
    }
    // Two borders and two blank rows, plus at least one row, which the "(no windows)" text needs
    // when the list is empty.
    int height = std::max(static_cast<int>(entries.size()), 1) + 4;
    // Centred, but never left of column 0 when the box is wider than the screen.
    int col = std::max((s->screenCols() - width) / 2, 0);
    int row = std::max((s->desktopRows() - height) / 2, 0);
    return CellRect{col, row, col + width, row + height};
  }

  void choose(int index) {
    System* s = currentSystem();
    std::vector<SwitchEntry> entries = visibleEntries();
    // The list closes even when the index turns out to be invalid, as with Enter on an empty list.
    // From here on only local copies are used, so nothing depends on the tracker after it was
    // closed.
    s->closeTracker();
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    switchTo(entries[static_cast<std::size_t>(index)].data.hwnd);
  }

  int cursor_ = 0;
};

}  // namespace

namespace {

// Built on first use and independent of any System, so the lines can be set before one exists.
std::vector<std::string>& lines() {
  static std::vector<std::string> stored;
  return stored;
}

}  // namespace

void setDesktopLines(std::vector<std::string> text) {
  lines() = std::move(text);
  // Without a current system the text is just stored; there is no picture to redraw.
  if (System* s = currentSystem()) s->invalidate();
}

const std::vector<std::string>& desktopLines() { return lines(); }

void openWindowList() { currentSystem()->openTracker(std::make_unique<WindowListTracker>()); }

// Restores the frame before activating it, then looks for a dialog that blocks it. Any window
// inside a frame will do as the argument, since it is first mapped to its top-level window.
void switchTo(HWND hwnd) {
  System* s = currentSystem();
  HWND frame = s->topLevel(hwnd);
  if (frame == 0) return;
  restoreFrame(frame);
  s->activate(frame);
  Window* w = s->window(frame);
  if ((w->style & WS_DISABLED) == 0) return;
  // A window that waits for its modal dialog: the dialog comes up in front of it.
  HWND target = frame;
  // Follows the owner links from dialog to dialog: if A owns B and B owns C, both visible, the
  // target moves from A to B to C and the next pass finds nothing. The walk relies on owner links
  // not forming a ring.
  for (bool found = true; found;) {
    found = false;
    for (HWND top : s->topLevels()) {
      Window* t = s->window(top);
      if (t->owner == target && (t->style & WS_VISIBLE) != 0) {
        target = top;
        found = true;
        break;
      }
    }
  }
  // Still the frame itself when it is disabled for some other reason and owns no visible window.
  if (target != frame) {
    restoreFrame(target);
    s->activate(target);
  }
}

std::string desktopHint() {
  return " Ctrl+W Window List (for Ctrl+Esc) | F10 or Alt+Space System menu (for Shift+Esc) |"
         " Alt+F4 Close | F1 Help";
}

// Slots stand in one line along the bottom three desktop rows: two for the icon and one for the
// title. Slot 0 covers columns 1 to 12 and slot 1 starts at 15, which leaves two columns between
// them.
CellRect iconSlotRect(System& system, int index) {
  int rows = system.desktopRows();
  int col = 1 + index * kSlotWidth;
  return CellRect{col, rows - 3, col + kSlotWidth - 2, rows};
}

void drawDesktopIcons(System& system) {
  std::vector<HWND>& slots = system.iconSlots();
  CellRect screen{0, 0, system.screenCols(), system.desktopRows()};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Window* w = system.window(slots[i]);
    // An empty or hidden slot is skipped but keeps its place, so the other icons don't move.
    if (w == nullptr || (w->style & WS_VISIBLE) == 0) continue;
    CellRect slot = iconSlotRect(system, static_cast<int>(i));
    // The icon is 4 columns wide: in a slot of 12 it starts (12 - 4) / 2 = 4 columns in.
    int iconCol = slot.col0 + (slot.col1 - slot.col0 - 4) / 2;
    CellRect icon{iconCol, slot.row0, iconCol + 4, slot.row0 + 2};
    if (const IconImage* image = system.pointer(frameIcon(slots[i]))) {
      drawIconCells(system.grid(), *image, icon, screen);
    } else {
      // Without an image a shaded block of the same size marks the place.
      for (int row = icon.row0; row < icon.row1; ++row) {
        for (int col = icon.col0; col < icon.col1; ++col) {
          system.grid().set(col, row, Cell{U'▒', kWhite, kDesktopColor, 0});
        }
      }
    }
    bool active = system.active() == slots[i];
    std::u32string title = decodeUtf8(w->text);
    int width = slot.col1 - slot.col0;
    // Cut to the slot width so that it can't run into the next slot; this also keeps the centring
    // below from going negative.
    if (static_cast<int>(title.size()) > width) title.resize(static_cast<std::size_t>(width));
    int start = slot.col0 + (width - static_cast<int>(title.size())) / 2;
    for (std::size_t k = 0; k < title.size(); ++k) {
      system.grid().set(
          start + static_cast<int>(k), slot.row1 - 1,
          Cell{title[k], active ? kTextColor : kWhite, active ? kWhite : kDesktopColor, 0});
    }
  }
}

}  // namespace volsum::pm

// Returns 0 on failure. The data is copied, so the caller's structure may go away afterwards.
// Adding the same window twice makes two entries with a handle each.
HSWITCH WinAddSwitchEntry(const SWCNTRL* pswctl) {
  volsum::pm::System* s = volsum::pm::currentSystem();
  if (s == nullptr || pswctl == nullptr) return 0;
  volsum::pm::SwitchEntry entry;
  entry.handle = s->nextSwitchHandle();
  entry.data = *pswctl;
  // The caller's title may fill the whole array, so the last byte is forced to end it.
  entry.data.szSwtitle[sizeof entry.data.szSwtitle - 1] = '\0';
  s->switches().push_back(entry);
  s->invalidate();
  return entry.handle;
}

// Returns 0 when the entry was removed, and 1 when there is no system or no entry has this handle,
// as on a second removal.
ULONG WinRemoveSwitchEntry(HSWITCH hsw) {
  volsum::pm::System* s = volsum::pm::currentSystem();
  if (s == nullptr) return 1;
  auto& list = s->switches();
  auto it = std::find_if(list.begin(), list.end(),
                         [hsw](const volsum::pm::SwitchEntry& e) { return e.handle == hsw; });
  if (it == list.end()) return 1;
  list.erase(it);
  return 0;
}
