// The frame's system menu: its items and their accelerator keys, which of them are enabled,
// and the pull-down that shows them.

#include <algorithm>

#include "platform/pm/window_system/frame.h"
#include "platform/pm/window_system/frame_data.h"
#include "platform/pm/window_system/frame_desktop.h"
#include "platform/pm/window_system/menu.h"
#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/popup_list.h"
#include "platform/pm/window_system/shell.h"

namespace volsum::pm {
namespace {

// Builds a frame's system menu from one table and runs it by mouse or keyboard. `createSystemMenu`
// fills a pull-down menu window with the items, and `updateSystemMenu` sets which are enabled from
// the frame's present state. `openSystemMenu` shows them through a tracker that reads the same
// menu window, while `frameAccelerator` picks an item straight from its key. Both ways end in a
// posted WM_SYSCOMMAND that names its source, menu or accelerator.
struct SystemItem {
  USHORT id;
  const char* text;  // label, a tab, the key
  bool separator;
  Key accelerator;  // with Alt; None where the frame has no key for it
};

// The system menu's items in their order. The keys are those this system delivers.
constexpr SystemItem kSystemItems[] = {
    {SC_RESTORE, "~Restore\tAlt+F5", false, Key::F5},
    {SC_MOVE, "~Move\tAlt+F7", false, Key::F7},
    {SC_SIZE, "~Size\tAlt+F8", false, Key::F8},
    {SC_MINIMIZE, "Mi~nimize\tAlt+F9", false, Key::F9},
    {SC_MAXIMIZE, "Ma~ximize\tAlt+F10", false, Key::F10},
    {SC_HIDE, "~Hide\tAlt+F11", false, Key::F11},
    {SC_SEPARATOR1, "", true, Key::None},
    {SC_CLOSE, "~Close\tAlt+F4", false, Key::F4},
    {SC_SEPARATOR2, "", true, Key::None},
    {SC_TASKMANAGER, "~Window list\tCtrl+W", false, Key::None},  // Ctrl+W is the shell's
};

// Asks the pull-down itself, so the answer is only as fresh as the last `updateSystemMenu`. An
// item that is not in the menu counts as disabled.
bool itemEnabled(HWND frame, USHORT id) {
  FrameExtra* f = frameOf(frame);
  if (f == nullptr || f->pullDown == 0) return false;
  MENUITEM item{};
  if (!WinSendMsg(f->pullDown, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&item))) {
    return false;
  }
  return (item.afAttribute & MIA_DISABLED) == 0;
}

// "~Move\tAlt+F7" splits into "~Move" here and "Alt+F7" in `keysOf`. Without a tab, `find` gives
// npos, so the whole text is the label and the keys are empty.
std::string labelOf(const std::string& text) { return text.substr(0, text.find('\t')); }
std::string keysOf(const std::string& text) {
  std::size_t tab = text.find('\t');
  return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// The system menu as an open pull-down, below the frame's top left corner or above its icon.
class SystemMenuList : public PopupList {
 public:
  SystemMenuList(HWND frame, HWND pullDown)
      : PopupList(Look{}), frame_(frame), pullDown_(pullDown) {
    // Starts before row 0 and steps forward. This is done here and not in the base constructor,
    // where `pullDown_` is not yet set and the `rows` override would not be in effect.
    cursor_ = next(-1, 1);
  }

  std::string hint() const override {
    return " System menu: Up/Down choose  Enter or a letter selects  Esc closes";
  }
  // `dispatchInput` asks this before each event. Both handles are looked up afresh, since the
  // frame or its menu can be destroyed while the list is open.
  bool alive() const override {
    return currentSystem()->window(frame_) != nullptr && menuItems(pullDown_) != nullptr;
  }

 protected:
  // Makes one row for each menu item, separators included and in the same order, so that a row's
  // index can be used as an item's index in `chosen`.
  std::vector<PopupRow> rows() const override {
    std::vector<PopupRow> out;
    std::vector<MenuItemData>* items = menuItems(pullDown_);
    if (items == nullptr) return out;
    for (const MenuItemData& d : *items) {
      MnemonicText label = parseMnemonic(labelOf(d.text));
      out.push_back(PopupRow{label.shown, label.mnemonic, decodeText(keysOf(d.text)),
                             (d.item.afStyle & MIS_SEPARATOR) != 0,
                             (d.item.afAttribute & MIA_DISABLED) == 0});
    }
    return out;
  }

  CellPos place(int, int height) const override {
    System* s = currentSystem();
    Window* w = s->window(frame_);
    if (w != nullptr && (w->style & WS_MINIMIZED) != 0) {
      auto& slots = s->iconSlots();
      auto it = std::find(slots.begin(), slots.end(), frame_);
      CellRect icon = iconSlotRect(*s, static_cast<int>(it - slots.begin()));
      // The list ends just above the icon: with the icon's top at row 20 and a height of 10, it
      // starts at row 10.
      return CellPos{icon.col0, icon.row0 - height};
    }
    CellRect r = s->cellRect(frame_);
    // One cell in from the frame's top left corner: a frame at column 5, row 3 puts the list at
    // column 6, row 4.
    return CellPos{r.col0 + 1, r.row0 + 1};
  }

  void chosen(int index) override {
    std::vector<MenuItemData>* items = menuItems(pullDown_);
    if (items == nullptr) return;
    USHORT id = (*items)[static_cast<std::size_t>(index)].item.id;
    // Posted, not sent, so the command runs from the message loop after the tracker has finished
    // with the current event.
    currentSystem()->post(frame_, WM_SYSCOMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  }

  HWND anchor() const override { return frame_; }

  // Left, Right, F10 and Alt+Space close the list, as does any key once the menu's items are gone.
  // Ctrl+Space chooses the current row. True means that the key is used up.
  bool ownKey(const KeyEvent& key) override {
    bool space = key.key == Key::Char && key.ch == U' ';
    if (menuItems(pullDown_) == nullptr || key.key == Key::Left || key.key == Key::Right ||
        key.key == Key::F10 || (space && key.alt)) {
      // `closeTracker` moves this object to `closing_` without freeing it, so returning from the
      // method is still valid.
      currentSystem()->closeTracker();
      return true;
    }
    if (space && key.ctrl) {
      choose(cursor_);
      return true;
    }
    return false;
  }

 private:
  HWND frame_;
  HWND pullDown_;
};

}  // namespace

void createSystemMenu(HWND frame, FrameExtra& f) {
  System* s = currentSystem();
  // On a desktop of its own the window manager's icon stands for the button: it takes no room.
  const bool ownBar = !s->frameDesktop().decorates(frame);
  // Where the frame draws its own bar, the button is 24 x 16 pixels, one cell in from the left;
  // otherwise its size is zero, but the window still exists as the parent of the pull-down.
  f.sysMenu =
      s->create(frame, WC_MENU, "", MS_TITLEBUTTON, kCellWidth, 0, ownBar ? 3 * kCellWidth : 0,
                ownBar ? kCellHeight : 0, frame, FID_SYSMENU, nullptr, nullptr);
  // Created with no size, as the items are shown by `SystemMenuList`; this window holds their data
  // and state.
  f.pullDown = s->create(f.sysMenu, WC_MENU, "", 0, 0, 0, 0, 0, frame, 0, nullptr, nullptr);
  SHORT pos = 0;
  for (const SystemItem& entry : kSystemItems) {
    MENUITEM item{};
    item.iPosition = pos++;
    item.afStyle = entry.separator ? MIS_SEPARATOR : static_cast<USHORT>(MIS_TEXT | MIS_SYSCOMMAND);
    item.id = entry.id;
    WinSendMsg(f.pullDown, MM_INSERTITEM, MPFROMP(&item), MPFROMP(entry.text));
  }
  // The single entry of the button's menu ties the pull-down to it. It needs the pull-down's
  // handle, so that window has to be created first.
  MENUITEM top{};
  top.iPosition = 0;
  top.afStyle = MIS_BITMAP | MIS_SUBMENU;
  top.id = SC_SYSMENU;
  top.hwndSubMenu = f.pullDown;
  WinSendMsg(f.sysMenu, MM_INSERTITEM, MPFROMP(&top), MPVOID);
}

// Nothing here keeps the items current between uses, so this runs before the menu opens and before
// an accelerator is tested. For a maximized frame it enables Restore and disables Move, Size and
// Maximize.
void updateSystemMenu(HWND frame) {
  System* s = currentSystem();
  FrameExtra* f = frameOf(frame);
  Window* w = s->window(frame);
  if (f == nullptr || f->pullDown == 0 || w == nullptr) return;
  bool minimized = (w->style & WS_MINIMIZED) != 0;
  bool maximized = (w->style & WS_MAXIMIZED) != 0;
  bool sizing = hasSizeBorder(*w, f->flags);
  bool canHide = (f->flags & (FCF_HIDEBUTTON | FCF_MINBUTTON)) != 0;
  auto set = [&](USHORT id, bool enabled) {
    // The first half of the second parameter is the mask and the second the value, so only the
    // disabled bit changes and other attributes stay as they are.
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

void openSystemMenu(HWND frame) {
  System* s = currentSystem();
  FrameExtra* f = frameOf(frame);
  if (f == nullptr || f->pullDown == 0) return;
  // Must come before the list is made, because the list's constructor already places its cursor
  // among the items.
  updateSystemMenu(frame);
  s->openTracker(std::make_unique<SystemMenuList>(frame, f->pullDown));
}

bool frameAccelerator(HWND frame, const KeyEvent& key) {
  System* s = currentSystem();
  Window* w = s->window(frame);
  FrameExtra* f = frameOf(frame);
  if (w == nullptr || f == nullptr || (w->style & WS_DISABLED) != 0) return false;
  // Alt+Space, F10 alone and Shift+Esc open the menu. Alt+F10 fails this test and goes on to the
  // table, where it means Maximize.
  bool menuKey = (key.key == Key::Char && key.ch == U' ' && key.alt && !key.ctrl) ||
                 (key.key == Key::F10 && !key.alt && !key.ctrl && !key.shift) ||
                 (key.key == Key::Esc && key.shift && !key.alt && !key.ctrl);
  if (menuKey) {
    if (f->pullDown == 0) return false;
    openSystemMenu(frame);
    return true;
  }
  // Key::None has to be turned away here: the separators and the window list entry carry it as
  // their accelerator, and the search would match the first of them.
  if (!key.alt || key.ctrl || key.key == Key::None) return false;
  const auto* item = std::find_if(std::begin(kSystemItems), std::end(kSystemItems),
                                  [&](const SystemItem& i) { return i.accelerator == key.key; });
  if (item == std::end(kSystemItems)) return false;
  updateSystemMenu(frame);
  // The key of a disabled item is reported as not taken: Alt+F5 on a frame neither minimised nor
  // maximized posts nothing and returns false.
  if (!itemEnabled(frame, item->id)) return false;
  s->post(frame, WM_SYSCOMMAND, MPFROMSHORT(item->id), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
  return true;
}

}  // namespace volsum::pm
