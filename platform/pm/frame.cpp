// The frame: border, title bar, system menu and minimise button; the system commands
// (restore, move, minimise, maximise, hide, close, Window List) and their accelerator keys.

#include "platform/pm/frame.h"

#include <algorithm>

#include "platform/pm/dialog.h"
#include "platform/pm/menu.h"
#include "platform/pm/painter.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/shell.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {
namespace {

// Keeps the state of each frame window and turns keys, clicks and menu choices into system
// commands. Title-bar buttons, accelerator keys and the pull-down post WM_SYSCOMMAND, and
// frameProc carries it out by changing the window's style bits and rectangle or by opening a
// tracker for keyboard moving and sizing. The style bits are the shared state: updateSystemMenu
// derives the enabled menu items from them, so it has to run after a state change and before the
// menu is opened or an accelerator is tested. Painting and mouse hits both take their button
// columns from layoutOf. Window coordinates are pixels with y growing upwards, while cell rows
// count from the top.
struct FrameExtra : WindowExtra {
  ULONG flags = 0;
  HPOINTER icon = 0;
  // Written by rememberFocus and read back by savedFocus; 0 until a focus has been remembered.
  HWND savedFocus = 0;
  HWND sysMenu = 0;
  // Stays 0 in a frame without FCF_SYSMENU. Such a frame opens no menu and, because itemEnabled
  // then answers false, has no command accelerators either.
  HWND pullDown = 0;
  // The rectangle in pixels from before maximising. It means something only while WS_MAXIMIZED is
  // set.
  LONG restoreX = 0, restoreY = 0, restoreCx = 0, restoreCy = 0;
  DialogState dialog;
};

struct SystemItem {
  USHORT id;
  const char* text;  // label, a tab, the key
  bool separator;
};

// The system menu's items in their order. The keys are those this system delivers.
constexpr SystemItem kSystemItems[] = {
    {SC_RESTORE, "~Restore\tAlt+F5", false},
    {SC_MOVE, "~Move\tAlt+F7", false},
    {SC_SIZE, "~Size\tAlt+F8", false},
    {SC_MINIMIZE, "Mi~nimize\tAlt+F9", false},
    {SC_MAXIMIZE, "Ma~ximize\tAlt+F10", false},
    {SC_HIDE, "~Hide\tAlt+F11", false},
    {SC_SEPARATOR1, "", true},
    {SC_CLOSE, "~Close\tAlt+F4", false},
    {SC_SEPARATOR2, "", true},
    {SC_TASKMANAGER, "~Window list\tCtrl+W", false},
};

// Callers take a null result to mean that the window is not a frame, and isFrame is just that
// test.
FrameExtra* frameOf(HWND hwnd) { return extraOf<FrameExtra>(hwnd); }

// Reads the attribute stored in the menu, not the frame's state, so the answer is only as fresh as
// the last updateSystemMenu. A window without a pull-down or an id the menu doesn't know counts as
// disabled.
bool itemEnabled(HWND frame, USHORT id) {
  FrameExtra* f = frameOf(frame);
  if (f == nullptr || f->pullDown == 0) return false;
  MENUITEM item{};
  if (!WinSendMsg(f->pullDown, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&item))) {
    return false;
  }
  return (item.afAttribute & MIA_DISABLED) == 0;
}

// Builds two menu windows: a one-item menu in the title bar and the pull-down that hangs from it
// as a submenu. The frame owns both. The caller has to run updateSystemMenu afterwards, because
// the items are inserted here without any regard to the frame's state.
void createSystemMenu(HWND frame, FrameExtra& f) {
  System* s = currentSystem();
  f.sysMenu = s->create(frame, WC_MENU, "", MS_TITLEBUTTON, kCellWidth, 0, 3 * kCellWidth,
                        kCellHeight, frame, FID_SYSMENU, nullptr, nullptr);
  f.pullDown = s->create(f.sysMenu, WC_MENU, "", 0, 0, 0, 0, 0, frame, 0, nullptr, nullptr);
  SHORT pos = 0;
  for (const SystemItem& entry : kSystemItems) {
    MENUITEM item{};
    // Positions run from 0 in table order, so an index into the menu's items is also an index into
    // kSystemItems.
    item.iPosition = pos++;
    item.afStyle = entry.separator ? MIS_SEPARATOR : static_cast<USHORT>(MIS_TEXT | MIS_SYSCOMMAND);
    item.id = entry.id;
    WinSendMsg(f.pullDown, MM_INSERTITEM, MPFROMP(&item), MPFROMP(entry.text));
  }
  MENUITEM top{};
  top.iPosition = 0;
  top.afStyle = MIS_BITMAP | MIS_SUBMENU;
  top.id = SC_SYSMENU;
  // This link makes the pull-down the submenu of the title-bar item; the item itself is a bitmap
  // item and gets no text.
  top.hwndSubMenu = f.pullDown;
  WinSendMsg(f.sysMenu, MM_INSERTITEM, MPFROMP(&top), MPVOID);
}

// Columns of the title-bar buttons (-1 when absent), in window cells.
struct TitleLayout {
  int sysMenu = -1;
  int minButton = -1;
  int maxButton = -1;
};

// Each button is three cells wide and the last column is left to the border. At width 80 with both
// buttons, minimise takes columns 76 to 78 and maximise 73 to 75; with maximise alone it moves up
// to 76. The click handling in frameProc relies on the same numbers.
TitleLayout layoutOf(HWND frame, int width) {
  TitleLayout t;
  ULONG flags = frameFlagsOf(frame);
  if ((flags & FCF_SYSMENU) != 0) t.sysMenu = 1;
  int right = width - 4;
  if ((flags & FCF_MINBUTTON) != 0) {
    t.minButton = right;
    right -= 3;
  }
  if ((flags & FCF_MAXBUTTON) != 0) t.maxButton = right;
  return t;
}

// Draws from back to front: background, side and bottom borders, title bar, buttons, title. Later
// steps overwrite cells of earlier ones, so the order matters.
void paintFrame(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  Painter p(hps);
  int width = p.width(), height = p.height();
  // A background colour set on this window wins over the dialog colour, and the border glyphs use
  // it too.
  Rgb bg = presColor(hwnd, PP_BACKGROUNDCOLOR).value_or(kDialogColor);
  p.fill(0, 0, width, height, bg);
  bool active = s->active() == hwnd;
  // Border.
  for (int x = 0; x < width; ++x) {
    p.glyph(x, height - 1, U'─', kBorderColor, bg);
  }
  // Row 0 is left out because the title bar fills it, and the last row because the bottom border
  // and its corners are there.
  for (int y = 1; y < height - 1; ++y) {
    p.glyph(0, y, U'│', kBorderColor, bg);
    p.glyph(width - 1, y, U'│', kBorderColor, bg);
  }
  p.glyph(0, height - 1, U'└', kBorderColor, bg);
  p.glyph(width - 1, height - 1, U'┘', kBorderColor, bg);
  // Title bar on the top row.
  Rgb bar = active ? kActiveTitleColor : kInactiveTitleColor;
  p.fill(0, 0, width, 1, bar);
  p.glyph(0, 0, U'┌', kTitleTextColor, bar);
  p.glyph(width - 1, 0, U'┐', kTitleTextColor, bar);
  TitleLayout t = layoutOf(hwnd, width);
  if (t.sysMenu >= 0) p.text(t.sysMenu, 0, "[≡]", kTextColor, kDialogColor);
  if (t.minButton >= 0) p.text(t.minButton, 0, "[_]", kTextColor, kDialogColor);
  if (t.maxButton >= 0) p.text(t.maxButton, 0, "[^]", kTextColor, kDialogColor);
  int left = t.sysMenu >= 0 ? 5 : 2;
  // The title ends one cell before the leftmost button. Maximise is tested first because it lies
  // left of minimise when both are there.
  int right = t.maxButton >= 0 ? t.maxButton - 1 : t.minButton >= 0 ? t.minButton - 1 : width - 2;
  std::u32string title = decodeUtf8(w->text);
  // A narrow frame can have its buttons overlap the title's start, which would make the room
  // negative; it is held at 0 and no title is drawn.
  int room = std::max(right - left, 0);
  int n = std::min(static_cast<int>(title.size()), room);
  // Centres the title in its room and cuts it when it is too long. At width 80 with the system
  // menu and both buttons, left is 5, right is 72 and room is 67, so a title of 10 characters
  // starts at 5 + 57 / 2 = 33.
  p.text32(left + (room - n) / 2, 0, title, kTitleTextColor, bar, -1, n);
  WinEndPaint(hps);
}

// Moving a frame with the arrow keys until Enter (keep) or Esc (back where it was).
class MoveTracker : public Tracker {
 public:
  // The frame must exist here, since its position is read at once for Esc to go back to. Later
  // calls look the window up again, as it may be destroyed while the tracker runs.
  explicit MoveTracker(HWND frame) : frame_(frame) {
    Window* w = currentSystem()->window(frame);
    x_ = w->x;
    y_ = w->y;
  }
  void key(const KeyEvent& key) override {
    System* s = currentSystem();
    Window* w = s->window(frame_);
    if (w == nullptr) {
      s->closeTracker();
      return;
    }
    // Steps are counted in whole cells, so a frame that starts on a cell boundary stays on one.
    LONG step = key.ctrl ? 8 : 1;
    switch (key.key) {
      case Key::Left:
        w->x -= kCellWidth * step;
        break;
      case Key::Right:
        w->x += kCellWidth * step;
        break;
      case Key::Up:
        // Window y grows upwards from the bottom of the desktop, so moving up adds to it.
        w->y += kCellHeight * step;
        break;
      case Key::Down:
        w->y -= kCellHeight * step;
        break;
      case Key::Enter:
        s->closeTracker();
        return;
      case Key::Esc:
        w->x = x_;
        w->y = y_;
        s->closeTracker();
        return;
      default:
        return;
    }
    // Reached only after an arrow key has changed the position; Enter, Esc and other keys return
    // before it.
    s->send(frame_, WM_MOVE, MPVOID, MPVOID);
  }
  void mouse(const MouseEvent& m) override {
    // A mouse press ends the move and keeps the place reached so far, like Enter.
    if (m.press) currentSystem()->closeTracker();
  }
  void draw(CellGrid&) override {}
  std::string hint() const override {
    return " Move: arrow keys (Ctrl: faster)  Enter keeps the place  Esc goes back";
  }
  bool alive() const override { return currentSystem()->window(frame_) != nullptr; }

 private:
  HWND frame_;
  LONG x_, y_;
};

// Sizing a frame with the arrow keys (the right and the bottom edge move) until Enter or Esc.
class SizeTracker : public Tracker {
 public:
  // The frame must exist. x isn't saved because sizing leaves the left edge where it is, whereas y
  // changes whenever the bottom edge moves.
  explicit SizeTracker(HWND frame) : frame_(frame) {
    Window* w = currentSystem()->window(frame);
    y_ = w->y;
    cx_ = w->cx;
    cy_ = w->cy;
  }
  void key(const KeyEvent& key) override {
    System* s = currentSystem();
    Window* w = s->window(frame_);
    if (w == nullptr) {
      s->closeTracker();
      return;
    }
    // The smallest size the keys shrink to: 12 cells wide and 3 high.
    LONG minCx = 12 * kCellWidth, minCy = 3 * kCellHeight;
    switch (key.key) {
      case Key::Left:
        w->cx = std::max(w->cx - kCellWidth, minCx);
        break;
      case Key::Right:
        w->cx += kCellWidth;
        break;
      case Key::Up:
        // The origin is the lower left corner, so raising the bottom edge takes a cell from the
        // height and adds it to y. With y at 2 cells and a height of 4, the result is 3 and 3, and
        // the top edge stays at 6. At the minimum height neither value may change, or the frame
        // would creep upwards.
        if (w->cy - kCellHeight >= minCy) {
          w->cy -= kCellHeight;
          w->y += kCellHeight;
        }
        break;
      case Key::Down:
        w->cy += kCellHeight;
        w->y -= kCellHeight;
        break;
      case Key::Enter:
        s->closeTracker();
        return;
      case Key::Esc:
        w->y = y_;
        w->cx = cx_;
        w->cy = cy_;
        s->closeTracker();
        return;
      default:
        return;
    }
    // Sends the new width and height in pixels, so that the window can react to each step.
    s->send(frame_, WM_SIZE, MPVOID, MPFROM2SHORT(w->cx, w->cy));
  }
  void mouse(const MouseEvent& m) override {
    if (m.press) currentSystem()->closeTracker();
  }
  void draw(CellGrid&) override {}
  std::string hint() const override {
    return " Size: arrow keys move the right and the bottom edge  Enter keeps  Esc goes back";
  }
  bool alive() const override { return currentSystem()->window(frame_) != nullptr; }

 private:
  HWND frame_;
  LONG y_, cx_, cy_;
};

// The system menu as an open pull-down.
class MenuTracker : public Tracker {
 public:
  MenuTracker(HWND frame, HWND pullDown) : frame_(frame), pullDown_(pullDown) {
    // Starts on the first item that can be chosen. openSystemMenu has refreshed the enabled states
    // by then, so on a frame in its normal state the cursor skips Restore.
    cursor_ = next(-1, 1);
  }

  void key(const KeyEvent& key) override {
    System* s = currentSystem();
    std::vector<MenuItemData>* items = menuItems(pullDown_);
    if (items == nullptr) {
      s->closeTracker();
      return;
    }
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
        // Starting one past the end and stepping back makes the last item the first one tried.
        cursor_ = next(static_cast<int>(items->size()), -1);
        return;
      case Key::Enter:
        choose(cursor_);
        return;
      case Key::Esc:
      case Key::Left:
      case Key::Right:
      case Key::F10:
        s->closeTracker();
        return;
      case Key::Char:
        if (key.ch == U' ' && !key.alt) {
          choose(cursor_);
          return;
        }
        // Alt+Space opens this menu through frameAccelerator, and here the same key closes it
        // again.
        if (key.ch == U' ' && key.alt) {
          s->closeTracker();
          return;
        }
        // The first selectable item with a matching mnemonic is chosen at once, in either letter
        // case. The key text after the tab is cut off first, so only the label is searched for a
        // mnemonic.
        for (std::size_t i = 0; i < items->size(); ++i) {
          if (selectable(static_cast<int>(i)) &&
              mnemonicOf(labelOf((*items)[i].text)) == lowerAscii(key.ch)) {
            choose(static_cast<int>(i));
            return;
          }
        }
        return;
      default:
        return;
    }
  }

  void mouse(const MouseEvent& m) override {
    if (!m.press) return;
    CellRect box = boxRect();
    // The box's first row is its border, so item 0 is on the row below it. A press on the top or
    // bottom border gives -1 or the item count, which selectable rejects, and the menu stays open.
    int index = m.row - box.row0 - 1;
    if (m.button == 1 && box.contains(m.col, m.row) && selectable(index)) {
      choose(index);
    } else if (!box.contains(m.col, m.row)) {
      currentSystem()->closeTracker();
    }
  }

  void draw(CellGrid& grid) override {
    std::vector<MenuItemData>* items = menuItems(pullDown_);
    if (items == nullptr) return;
    CellRect box = boxRect();
    // The columns between the two side borders.
    int inner = box.col1 - box.col0 - 2;
    auto put = [&](int col, int row, char32_t ch, Rgb fg, Rgb bg, std::uint8_t attr = 0) {
      grid.set(col, row, Cell{ch, fg, bg, attr});
    };
    for (int col = box.col0; col < box.col1; ++col) {
      bool edge = col == box.col0 || col == box.col1 - 1;
      put(col, box.row0, edge ? (col == box.col0 ? U'┌' : U'┐') : U'─', kTextColor, kMenuColor);
      put(col, box.row1 - 1, edge ? (col == box.col0 ? U'└' : U'┘') : U'─', kTextColor, kMenuColor);
    }
    for (std::size_t i = 0; i < items->size(); ++i) {
      int row = box.row0 + 1 + static_cast<int>(i);
      const MenuItemData& d = (*items)[i];
      if ((d.item.afStyle & MIS_SEPARATOR) != 0) {
        put(box.col0, row, U'├', kTextColor, kMenuColor);
        for (int c = 1; c <= inner; ++c) put(box.col0 + c, row, U'─', kTextColor, kMenuColor);
        put(box.col1 - 1, row, U'┤', kTextColor, kMenuColor);
        continue;
      }
      bool disabled = (d.item.afAttribute & MIA_DISABLED) != 0;
      bool current = static_cast<int>(i) == cursor_;
      Rgb bg = current ? kMenuHiliteColor : kMenuColor;
      // The cursor's colours come before the disabled grey. next can leave the cursor on a
      // disabled item only when nothing in the menu is selectable.
      Rgb fg = current ? kWhite : disabled ? kDisabledTextColor : kTextColor;
      put(box.col0, row, U'│', kTextColor, kMenuColor);
      put(box.col1 - 1, row, U'│', kTextColor, kMenuColor);
      for (int c = 1; c <= inner; ++c) put(box.col0 + c, row, U' ', fg, bg);
      MnemonicText label = parseMnemonic(labelOf(d.text));
      for (std::size_t k = 0; k < label.shown.size() && static_cast<int>(k) + 2 <= inner; ++k) {
        put(box.col0 + 2 + static_cast<int>(k), row, label.shown[k], fg, bg,
            static_cast<int>(k) == label.mnemonic ? kUnderline : std::uint8_t{0});
      }
      std::u32string keys = decodeUtf8(keysOf(d.text));
      // Aligns the key text to the right, with one blank cell between it and the border.
      int start = box.col1 - 2 - static_cast<int>(keys.size());
      for (std::size_t k = 0; k < keys.size(); ++k) {
        put(start + static_cast<int>(k), row, keys[k], fg, bg);
      }
    }
  }

  std::string hint() const override {
    return " System menu: Up/Down choose  Enter or a letter selects  Esc closes";
  }
  // The tracker depends on both windows, the frame for its place and the pull-down for its items.
  bool alive() const override {
    return currentSystem()->window(frame_) != nullptr && menuItems(pullDown_) != nullptr;
  }

 private:
  static std::string labelOf(const std::string& text) { return text.substr(0, text.find('\t')); }
  static std::string keysOf(const std::string& text) {
    std::size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab + 1);
  }

  // Accepts any index, including -1 and the item count, so callers can pass the result of a mouse
  // row or of next without checking it.
  bool selectable(int index) const {
    std::vector<MenuItemData>* items = menuItems(pullDown_);
    if (items == nullptr || index < 0 || index >= static_cast<int>(items->size())) return false;
    const MENUITEM& item = (*items)[static_cast<std::size_t>(index)].item;
    return (item.afStyle & MIS_SEPARATOR) == 0 && (item.afAttribute & MIA_DISABLED) == 0;
  }

  // Finds the next selectable item in the direction of step, wrapping at both ends. It tries at
  // most n items, the starting one last, so it ends even if all are disabled; then it returns from
  // when that is a valid index, otherwise -1.
  int next(int from, int step) const {
    std::vector<MenuItemData>* items = menuItems(pullDown_);
    if (items == nullptr || items->empty()) return -1;
    int n = static_cast<int>(items->size());
    int i = from;
    for (int k = 0; k < n; ++k) {
      // The second modulo brings a negative remainder back into range: with 10 items, going up
      // from 0 gives -1, then 9. Starting at -1 and going down gives 0.
      i = ((i + step) % n + n) % n;
      if (selectable(i)) return i;
    }
    return from >= 0 && from < n ? from : -1;
  }

  // Works out the box afresh on each call, so drawing and mouse hits agree and the menu follows
  // its frame.
  CellRect boxRect() const {
    System* s = currentSystem();
    std::vector<MenuItemData>* items = menuItems(pullDown_);
    int count = items == nullptr ? 0 : static_cast<int>(items->size());
    int width = 12;
    for (int i = 0; i < count; ++i) {
      const std::string& text = (*items)[static_cast<std::size_t>(i)].text;
      // The 7 extra cells are two borders, a blank inside each, and a gap of at least three
      // between label and keys. The Window list item needs 11 + 6 + 7 = 24 cells, which makes it
      // the widest in the table.
      int w = static_cast<int>(parseMnemonic(labelOf(text)).shown.size() +
                               decodeUtf8(keysOf(text)).size()) +
              7;
      width = std::max(width, w);
    }
    int height = count + 2;
    Window* w = s->window(frame_);
    int col, row;
    if ((w->style & WS_MINIMIZED) != 0) {
      auto& slots = s->iconSlots();
      auto it = std::find(slots.begin(), slots.end(), frame_);
      CellRect icon = iconSlotRect(*s, static_cast<int>(it - slots.begin()));
      col = icon.col0;
      // Opens upwards from the icon, so the box's last row lies just above it.
      row = icon.row0 - height;
    } else {
      CellRect r = s->cellRect(frame_);
      // For a frame on the desktop the box starts just below the title bar, one column in from the
      // left border.
      col = r.col0 + 1;
      row = r.row0 + 1;
    }
    int rows = s->desktopRows();
    // Pushes the box back onto the desktop. The inner max keeps the upper limit from falling below
    // 0 when the box is larger than the screen, because std::clamp needs ordered limits.
    row = std::clamp(row, 0, std::max(rows - height, 0));
    col = std::clamp(col, 0, std::max(s->screenCols() - width, 0));
    return CellRect{col, row, col + width, row + height};
  }

  // Does nothing for a separator, a disabled item or an index out of range, so the menu then stays
  // open. The command is posted rather than sent, so frameProc handles it after the key or click
  // that chose it.
  void choose(int index) {
    System* s = currentSystem();
    std::vector<MenuItemData>* items = menuItems(pullDown_);
    if (!selectable(index) || items == nullptr) return;
    USHORT id = (*items)[static_cast<std::size_t>(index)].item.id;
    s->closeTracker();
    s->post(frame_, WM_SYSCOMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  }

  HWND frame_;
  HWND pullDown_;
  int cursor_ = -1;
};

// WS_MAXIMIZED is left alone, so a maximised frame comes back maximised from its icon and needs a
// second restore to get its old rectangle.
void minimize(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  // Without this check a second minimise would enter the frame in the icon slots twice.
  if ((w->style & WS_MINIMIZED) != 0) return;
  w->style |= WS_MINIMIZED;
  s->iconSlots().push_back(hwnd);
  updateSystemMenu(hwnd);
  bool other = false;
  for (HWND top : s->topLevels()) {
    Window* t = s->window(top);
    // Only a visible, enabled top-level window that isn't an icon can take over the activation.
    if (top != hwnd && (t->style & WS_VISIBLE) != 0 && (t->style & WS_DISABLED) == 0 &&
        (t->style & WS_MINIMIZED) == 0) {
      other = true;
    }
  }
  if (other) {
    s->activateNext(hwnd);
  } else {
    // With no other window to go to, the focus stays with the minimised frame, so its keys still
    // reach it.
    s->setFocus(hwnd);
  }
}

void maximize(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  FrameExtra* f = frameOf(hwnd);
  // A second maximise would overwrite the saved rectangle with the full-screen one, and the old
  // size would be lost.
  if ((w->style & WS_MAXIMIZED) != 0) return;
  // Takes the frame out of the icon slots and clears WS_MINIMIZED before the rectangle is saved.
  if ((w->style & WS_MINIMIZED) != 0) restoreFrame(hwnd);
  f->restoreX = w->x;
  f->restoreY = w->y;
  f->restoreCx = w->cx;
  f->restoreCy = w->cy;
  w->x = 0;
  w->y = 0;
  w->cx = s->screenCols() * kCellWidth;
  // Uses the desktop's rows, not the whole screen height, so the frame covers just the desktop
  // area.
  w->cy = s->desktopRows() * kCellHeight;
  w->style |= WS_MAXIMIZED;
  updateSystemMenu(hwnd);
}

}  // namespace

bool isFrame(HWND hwnd) { return frameOf(hwnd) != nullptr; }

ULONG frameFlagsOf(HWND frame) {
  FrameExtra* f = frameOf(frame);
  return f == nullptr ? 0 : f->flags;
}

void rememberFocus(HWND frame, HWND focus) {
  if (FrameExtra* f = frameOf(frame)) f->savedFocus = focus;
}

HWND savedFocus(HWND frame) {
  FrameExtra* f = frameOf(frame);
  return f == nullptr ? 0 : f->savedFocus;
}

HPOINTER frameIcon(HWND frame) {
  FrameExtra* f = frameOf(frame);
  return f == nullptr ? 0 : f->icon;
}

DialogState* dialogState(HWND frame) {
  FrameExtra* f = frameOf(frame);
  return f == nullptr ? nullptr : &f->dialog;
}

// Has to follow each change of the style bits it reads. It does nothing for a window that isn't a
// frame or has no system menu, so callers needn't check.
void updateSystemMenu(HWND frame) {
  System* s = currentSystem();
  FrameExtra* f = frameOf(frame);
  Window* w = s->window(frame);
  if (f == nullptr || f->pullDown == 0 || w == nullptr) return;
  bool minimized = (w->style & WS_MINIMIZED) != 0;
  bool maximized = (w->style & WS_MAXIMIZED) != 0;
  bool sizing = (w->style & FS_SIZEBORDER) != 0 || (f->flags & FCF_SIZEBORDER) != 0;
  // Either of the two flags is enough to allow hiding.
  bool canHide = (f->flags & (FCF_HIDEBUTTON | FCF_MINBUTTON)) != 0;
  // The first value of the pair is the mask, so only MIA_DISABLED changes and an item's other
  // attributes are kept.
  auto set = [&](USHORT id, bool enabled) {
    WinSendMsg(f->pullDown, MM_SETITEMATTR, MPFROM2SHORT(id, FALSE),
               MPFROM2SHORT(MIA_DISABLED, enabled ? 0 : MIA_DISABLED));
  };
  set(SC_RESTORE, minimized || maximized);
  set(SC_MOVE, !maximized && !minimized);
  set(SC_SIZE, sizing && !minimized && !maximized);
  set(SC_MINIMIZE, (f->flags & FCF_MINBUTTON) != 0 && !minimized);
  set(SC_MAXIMIZE, (f->flags & FCF_MAXBUTTON) != 0 && !maximized);
  set(SC_HIDE, canHide);
  set(SC_CLOSE, true);
  set(SC_TASKMANAGER, true);
}

// Undoes one state at a time: a frame both minimised and maximised only leaves its icon on the
// first call, and the saved rectangle comes back on the second. A hidden frame is shown as well,
// whichever branch was taken.
void restoreFrame(HWND frame) {
  System* s = currentSystem();
  Window* w = s->window(frame);
  FrameExtra* f = frameOf(frame);
  if (w == nullptr) return;
  if ((w->style & WS_MINIMIZED) != 0) {
    w->style &= ~WS_MINIMIZED;
    std::erase(s->iconSlots(), frame);
  } else if ((w->style & WS_MAXIMIZED) != 0 && f != nullptr) {
    w->style &= ~WS_MAXIMIZED;
    w->x = f->restoreX;
    w->y = f->restoreY;
    w->cx = f->restoreCx;
    w->cy = f->restoreCy;
  }
  // WM_SHOW is sent only on a real change from hidden to visible.
  if ((w->style & WS_VISIBLE) == 0) {
    w->style |= WS_VISIBLE;
    s->send(frame, WM_SHOW, MPFROMLONG(TRUE), MPVOID);
  }
  updateSystemMenu(frame);
  s->invalidate();
}

void openSystemMenu(HWND frame) {
  System* s = currentSystem();
  FrameExtra* f = frameOf(frame);
  if (f == nullptr || f->pullDown == 0) return;
  // Must come before the tracker is made, because its constructor places the cursor by the enabled
  // states.
  updateSystemMenu(frame);
  s->openTracker(std::make_unique<MenuTracker>(frame, f->pullDown));
}

// Returns true only if it opened the menu or posted a command. A key whose command is disabled
// gives false, so the caller can still pass it on. A disabled frame takes no keys at all.
bool frameAccelerator(HWND frame, const KeyEvent& key) {
  System* s = currentSystem();
  Window* w = s->window(frame);
  FrameExtra* f = frameOf(frame);
  if (w == nullptr || f == nullptr || (w->style & WS_DISABLED) != 0) return false;
  // F10 counts as the menu key only without modifiers; with Alt it falls through to the switch
  // below and maximises.
  bool menuKey = (key.key == Key::Char && key.ch == U' ' && key.alt && !key.ctrl) ||
                 (key.key == Key::F10 && !key.alt && !key.ctrl && !key.shift);
  if (menuKey) {
    if (f->pullDown == 0) return false;
    openSystemMenu(frame);
    return true;
  }
  // Ctrl rules out every command key here. Shift isn't tested, so Alt+Shift+F4 acts like Alt+F4.
  if (!key.alt || key.ctrl) return false;
  USHORT command = 0;
  switch (key.key) {
    case Key::F4:
      command = SC_CLOSE;
      break;
    case Key::F5:
      command = SC_RESTORE;
      break;
    case Key::F7:
      command = SC_MOVE;
      break;
    case Key::F8:
      command = SC_SIZE;
      break;
    case Key::F9:
      command = SC_MINIMIZE;
      break;
    case Key::F10:
      command = SC_MAXIMIZE;
      break;
    case Key::F11:
      command = SC_HIDE;
      break;
    default:
      return false;
  }
  // The stored attributes may be older than the frame's state, so they are refreshed before being
  // tested.
  updateSystemMenu(frame);
  if (!itemEnabled(frame, command)) return false;
  s->post(frame, WM_SYSCOMMAND, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
  return true;
}

// Goes through desktop pixels to screen cells and then subtracts the window's own corner. The
// point may lie outside the window, in which case the result is negative or beyond its size.
CellPos cellOfPoint(HWND hwnd, LONG x, LONG y) {
  System* s = currentSystem();
  POINTL o = s->desktopOrigin(hwnd);
  LONG dx = o.x + x, dy = o.y + y;
  // Rounds towards minus infinity, where plain division rounds towards zero. With a cell of 8
  // pixels, -1 gives -1 instead of 0 and -9 gives -2, so points left of or below the desktop's
  // origin don't land in its first cell.
  auto floorDiv = [](LONG a, LONG b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  int col = static_cast<int>(floorDiv(dx, kCellWidth));
  // Pixel rows count from the bottom and cell rows from the top: on a desktop of 25 rows, pixel
  // row 0 is cell row 24.
  int row = s->desktopRows() - 1 - static_cast<int>(floorDiv(dy, kCellHeight));
  CellRect r = s->cellRect(hwnd);
  return CellPos{col - r.col0, row - r.row0};
}

MRESULT EXPENTRY frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  switch (msg) {
    case WM_CREATE: {
      auto extra = std::make_unique<FrameExtra>();
      if (auto* create = static_cast<const FrameCreate*>(PVOIDFROMMP(mp1))) {
        extra->flags = create->frameFlags;
      }
      // The reference stays valid after the move below, because moving the unique_ptr hands over
      // the pointer and leaves the object in place.
      FrameExtra& f = *extra;
      // The extra data must be attached before updateSystemMenu runs, since that finds the flags
      // through frameOf.
      w->extra = std::move(extra);
      if ((f.flags & FCF_SYSMENU) != 0) createSystemMenu(hwnd, f);
      if ((f.flags & FCF_TITLEBAR) != 0) {
        // The top row starts one cell height below the window's upper edge, as y counts from the
        // bottom.
        s->create(hwnd, WC_TITLEBAR, "", 0, 0, w->cy - kCellHeight, w->cx, kCellHeight, hwnd,
                  FID_TITLEBAR, nullptr, nullptr);
      }
      if ((f.flags & FCF_MINMAX) != 0) {
        s->create(hwnd, WC_MINMAX, "", 0, w->cx - 4 * kCellWidth, w->cy - kCellHeight,
                  3 * kCellWidth, kCellHeight, hwnd, FID_MINMAX, nullptr, nullptr);
      }
      updateSystemMenu(hwnd);
      return nullptr;
    }
    case WM_PAINT:
      paintFrame(hwnd);
      return nullptr;
    case WM_SETICON: {
      FrameExtra* f = frameOf(hwnd);
      if (f == nullptr) return MRFROMLONG(FALSE);
      f->icon = LONGFROMMP(mp1);
      s->invalidate();
      return MRFROMLONG(TRUE);
    }
    case WM_QUERYICON: {
      FrameExtra* f = frameOf(hwnd);
      return MRFROMLONG(f == nullptr ? 0 : f->icon);
    }
    case WM_SYSCOMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE:
          s->post(hwnd, WM_CLOSE, MPVOID, MPVOID);
          break;
        case SC_MINIMIZE:
          minimize(hwnd);
          break;
        case SC_MAXIMIZE:
          maximize(hwnd);
          break;
        case SC_RESTORE:
          restoreFrame(hwnd);
          s->activate(hwnd);
          break;
        case SC_MOVE:
          // The menu disables Move in these states, but the title-bar path and other senders of
          // WM_SYSCOMMAND don't pass through the menu, so the state is tested again.
          if ((w->style & (WS_MINIMIZED | WS_MAXIMIZED)) == 0) {
            s->openTracker(std::make_unique<MoveTracker>(hwnd));
          }
          break;
        case SC_SIZE:
          if ((w->style & (WS_MINIMIZED | WS_MAXIMIZED)) == 0 &&
              ((w->style & FS_SIZEBORDER) != 0 || (frameFlagsOf(hwnd) & FCF_SIZEBORDER) != 0)) {
            s->openTracker(std::make_unique<SizeTracker>(hwnd));
          }
          break;
        case SC_HIDE:
          WinShowWindow(hwnd, FALSE);
          updateSystemMenu(hwnd);
          break;
        case SC_TASKMANAGER:
          openWindowList();
          break;
        default:
          break;
      }
      return nullptr;
    case WM_BUTTON1DOWN: {
      // The casts to SHORT restore the sign of the coordinates, which cellOfPoint can handle when
      // negative.
      CellPos cell = cellOfPoint(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)),
                                 static_cast<SHORT>(SHORT2FROMMP(mp1)));
      // Only the title row reacts to the button.
      if (cell.row != 0) return nullptr;
      TitleLayout t = layoutOf(hwnd, s->cellRect(hwnd).col1 - s->cellRect(hwnd).col0);
      auto within = [&](int start) {
        return start >= 0 && cell.col >= start && cell.col < start + 3;
      };
      if (within(t.sysMenu)) {
        openSystemMenu(hwnd);
      } else if (within(t.minButton)) {
        s->post(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), MPFROM2SHORT(CMDSRC_OTHER, TRUE));
      } else if (within(t.maxButton)) {
        // The same button maximises and restores, depending on the current state.
        USHORT cmd = (w->style & WS_MAXIMIZED) != 0 ? SC_RESTORE : SC_MAXIMIZE;
        s->post(hwnd, WM_SYSCOMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_OTHER, TRUE));
      } else {
        CellRect r = s->cellRect(hwnd);
        // A press elsewhere on the title row starts a drag, given in screen cells rather than the
        // frame's own.
        s->startDrag(hwnd, r.col0 + cell.col, r.row0 + cell.row);
      }
      return nullptr;
    }
    case WM_CHAR:
      // FALSE reports the key as not processed.
      return MRFROMLONG(FALSE);
    case WM_ACTIVATE:
      // The title bar's colour depends on which window is active, so a change of activation needs
      // a repaint.
      s->invalidate();
      return nullptr;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

MRESULT EXPENTRY frameControlProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // The title bar and the minimise button are drawn by the frame itself.
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace volsum::pm
