// The frame's system menu (queries, attributes, deletion, pruning), its commands (move,
// minimise) and the Window List that brings a minimised window back.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/pm/window_system/shell.h"
#include "platform/pm/window_system/system.h"
#include "platform/pm/window_system/test_dialogs.h"

namespace volsum::pm::testing {
namespace {

// Asks the frame's FID_SYSMENU control for its SC_SYSMENU item and returns that item's submenu,
// the menu window that holds Move, Close and the rest. The item queries and deletions in these
// tests go to this handle, not to the control itself. A failed query gives 0.
HWND pullDownOf(HWND dialog) {
  MENUITEM item{};
  if (!WinSendDlgItemMsg(dialog, FID_SYSMENU, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE),
                         MPFROMP(&item))) {
    return 0;
  }
  return item.hwndSubMenu;
}

// Walks the positions from 0 to the count, so the ids come out in menu order with the separators
// among them.
std::vector<USHORT> itemIds(HWND menu) {
  std::vector<USHORT> ids;
  int n = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
  for (int pos = 0; pos < n; ++pos) {
    ids.push_back(SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(pos), MPVOID)));
  }
  return ids;
}

// The attribute query answers only for the bits in its mask, so a nonzero reply to MIA_DISABLED
// means the item is disabled. The result keeps the menu order that itemIds() delivers.
std::vector<USHORT> disabledIds(HWND menu) {
  std::vector<USHORT> out;
  for (USHORT id : itemIds(menu)) {
    if (SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, FALSE),
                                MPFROMSHORT(MIA_DISABLED))) != 0) {
      out.push_back(id);
    }
  }
  return out;
}

// Removes the disabled items and the separators, walking from the last position.
void prune(HWND dialog) {
  HWND menu = pullDownOf(dialog);
  int n = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
  // Deleting an item moves the ones behind it down by one. Going backwards, those have been
  // visited already; going forwards, the item after each deleted one would be skipped.
  for (int pos = n - 1; pos >= 0; --pos) {
    USHORT id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(pos), MPVOID));
    MENUITEM item{};
    WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&item));
    // For dialog 100 this drops Restore, Size, Maximize and both separators, so five of the ten
    // items stay.
    if (SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, FALSE),
                                MPFROMSHORT(MIA_DISABLED))) != 0 ||
        (item.afStyle & MIS_SEPARATOR) != 0) {
      WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), MPVOID);
    }
  }
}

// Dialog 100 has the default frame flags with a minimise button; dialog 101 has only a title bar
// and a system menu, for comparison. start() hands the window system a pointer to `resources`, so
// a test can still add dialogs or pointers after SetUp().
class SystemMenuTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    resources.dialogs[100] = dialog(100, 200, 60, {pushButton(103, "~Quit", 0, 0)});
    resources.dialogs[100].title = "A window title that is longer than thirty characters";
    resources.dialogs[101] =
        dialog(101, 200, 60, {pushButton(DID_OK, "~Ok", 0, 0)}, FCF_TITLEBAR | FCF_SYSMENU);
    start(100, 30);
  }

  // At WM_INITDLG: the switch entry (title cut to 30), then `prune` if asked.
  void install(bool pruneMenu) {
    // The flag is captured by value because install() has returned by the time the dialog is
    // created. Every path returns false, so recordingProc still passes the message on to
    // WinDefDlgProc.
    gHandler = [this, pruneMenu](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT&) {
      if (msg != WM_INITDLG) return false;
      dialogWindow = hwnd;
      SWCNTRL entry{};
      entry.hwnd = hwnd;
      WinQueryWindowProcess(hwnd, &entry.idProcess, nullptr);
      entry.uchVisibility = SWL_VISIBLE;
      entry.fbJump = SWL_JUMPABLE;
      char title[80];
      WinQueryWindowText(hwnd, sizeof title, title);
      std::memcpy(entry.szSwtitle, title, strnlen(title, 30));  // cut to 30, zero-filled
      WinAddSwitchEntry(&entry);
      if (pruneMenu) prune(hwnd);
      return false;
    };
  }

  // Written by one scripted step and read by a later one in the drag test.
  CellPos titleCell;
  bool minimized() { return (WinQueryWindowULong(dialogWindow, QWL_STYLE) & WS_MINIMIZED) != 0; }

  // Stays 0 until WM_INITDLG arrives during run(), so use it only inside steps queued with then()
  // or later. Each dialog that runs through the handler overwrites it.
  HWND dialogWindow = 0;
};

TEST_F(SystemMenuTest, HoldsTheItemsInOrderEnabledFromStateAndFlags) {
  std::vector<USHORT> ids, disabled, helpDisabled;
  MENUITEM top{}, separator{};
  int beyond = 0;
  install(false);
  // The step runs inside run(100), while the dialog is open, and fills the locals that the
  // expectations read once the dialog has ended.
  then([&] {
    WinSendDlgItemMsg(dialogWindow, FID_SYSMENU, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE),
                      MPFROMP(&top));
    HWND menu = pullDownOf(dialogWindow);
    ids = itemIds(menu);
    disabled = disabledIds(menu);
    WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(SC_SEPARATOR1, FALSE), MPFROMP(&separator));
    // The ten items take positions 0 to 9, so 10 is the first one past the end.
    beyond = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(10), MPVOID));
    // This dialog's WM_INITDLG goes through the same handler and sets dialogWindow to the new
    // window, so queries on the first dialog have to come before this line.
    HWND help = WinLoadDlg(HWND_DESKTOP, dialogWindow, recordingProc, NULLHANDLE, 101, nullptr);
    helpDisabled = disabledIds(pullDownOf(help));
    WinDestroyWindow(help);
  });
  run(100);
  EXPECT_EQ(top.id, SC_SYSMENU);
  EXPECT_NE(top.afStyle & MIS_SUBMENU, 0);
  EXPECT_NE(top.hwndSubMenu, 0u);
  EXPECT_EQ(ids,
            (std::vector<USHORT>{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_HIDE,
                                 SC_SEPARATOR1, SC_CLOSE, SC_SEPARATOR2, SC_TASKMANAGER}));
  // A dialog border with a minimise button, in its normal state.
  EXPECT_EQ(disabled, (std::vector<USHORT>{SC_RESTORE, SC_SIZE, SC_MAXIMIZE}));
  // Without a minimise button nothing can minimise or hide it either.
  EXPECT_EQ(helpDisabled,
            (std::vector<USHORT>{SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_HIDE}));
  EXPECT_NE(separator.afStyle & MIS_SEPARATOR, 0);
  // Restore, Move, Size, Minimize, Maximize and Hide fill positions 0 to 5.
  EXPECT_EQ(separator.iPosition, 6);
  // SHORT1FROMMR gives an unsigned 16-bit value, so MIT_ERROR (-1) sits in the int as 65535; the
  // cast to SHORT makes it negative again.
  EXPECT_EQ(static_cast<SHORT>(beyond), MIT_ERROR);
}

TEST_F(SystemMenuTest, DeletionAndPruningLeaveTheEnabledItems) {
  std::vector<USHORT> left;
  int afterDelete = -1, afterUnknown = -1;
  std::string shown;
  install(true);
  then([&] {
    HWND menu = pullDownOf(dialogWindow);
    left = itemIds(menu);
    // MM_DELETEITEM answers with the number of items left: pruning left five, so removing Hide
    // gives 4.
    afterDelete =
        SHORT1FROMMR(WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(SC_HIDE, FALSE), MPVOID));
    // No item has the id 4711, so nothing is removed and the count stays 4.
    afterUnknown = SHORT1FROMMR(WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(4711, FALSE), MPVOID));
  });
  // F10 opens the menu, the next step copies the screen while it is open, and the Esc after that
  // closes it.
  keys("\x1b[21~");
  then([&] { shown = device->text(); });
  keys("\x1b");
  run(100);
  EXPECT_EQ(left, (std::vector<USHORT>{SC_MOVE, SC_MINIMIZE, SC_HIDE, SC_CLOSE, SC_TASKMANAGER}));
  EXPECT_EQ(afterDelete, 4);
  EXPECT_EQ(afterUnknown, 4);
  EXPECT_EQ(shown.find("Restore"), std::string::npos);
  EXPECT_NE(shown.find("Mi"), std::string::npos);
  EXPECT_NE(shown.find("Ctrl+W"), std::string::npos);
}

TEST_F(SystemMenuTest, MoveMovesWithTheArrowsAndEscGoesBack) {
  install(true);
  std::vector<LONG> xs;
  // Queues a reading instead of taking one: the position is noted when the script gets there,
  // after the keys queued before it have taken effect.
  auto note = [&] {
    then([&] {
      POINTL p = currentSystem()->desktopOrigin(dialogWindow);
      xs.push_back(p.x);
    });
  };
  note();
  keys("\x1b[21~m\x1b[C\x1b[C\r");  // F10, Move, two to the right, Enter keeps it
  note();
  keys("\x1b[18;3~\x1b[C\x1b");  // Alt+F7, one more, Esc: back
  note();
  run(100);
  // The template puts the dialog at x 0 and an arrow moves it one cell, 8 pixels. Two arrows and
  // Enter give 16; the third arrow would give 24, but Esc restores 16.
  EXPECT_EQ(xs, (std::vector<LONG>{0, 16, 16}));
}

TEST_F(SystemMenuTest, SizingBorderMakesSizeAndHideWork) {
  resources.dialogs[102] = dialog(102, 200, 60, {pushButton(103, "~Quit", 0, 0)},
                                  FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_HIDEBUTTON);
  install(false);
  std::vector<LONG> widths;
  bool hidden = false, back = false;
  auto note = [&] {
    then([&] {
      RECTL r{};
      WinQueryWindowRect(dialogWindow, &r);
      // The window rectangle starts at 0, so xRight is the width.
      widths.push_back(r.xRight);
    });
  };
  note();
  keys("\x1b[19;3~\x1b[C\x1b[C\r");  // Alt+F8: Size, two cells wider
  note();
  keys("\x1b[23;3~");  // Alt+F11: Hide
  then([&] { hidden = !WinIsWindowVisible(dialogWindow); });
  // Ctrl+W opens the list and Enter picks the entry that install() added. Without that switch
  // entry there would be no way back to the hidden window here.
  keys("\x17\r");  // the Window List shows it again
  then([&] { back = WinIsWindowVisible(dialogWindow) != 0; });
  keys("q");
  // "q" is the mnemonic of ~Quit, so a result of 103 shows that the dialog takes keys again after
  // being hidden and shown.
  EXPECT_EQ(run(102), 103u);
  // Fatal, because the next line indexes both readings.
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_EQ(widths[1] - widths[0], 16);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(back);
}

TEST_F(SystemMenuTest, DraggingTheTitleBarMovesTheFrame) {
  install(true);
  POINTL before{}, after{};
  then([&] { before = currentSystem()->desktopOrigin(dialogWindow); });
  then([&] {
    CellRect r = currentSystem()->cellRect(dialogWindow);
    titleCell = CellPos{r.col0 + 10, r.row0};
  });
  // The title bar's cell is known only after the step before has run, so the mouse events are
  // pushed from within a step, and the reading is queued behind them.
  then([&] {
    device->push(mouseEvent(titleCell.col, titleCell.row, 1, true));
    device->push(mouseEvent(titleCell.col + 5, titleCell.row - 2, 1, false));
    device->then([&] { after = currentSystem()->desktopOrigin(dialogWindow); });
  });
  run(100);
  EXPECT_EQ(after.x - before.x, 5 * 8);
  // Screen rows count downwards and PM's y counts upwards: releasing two rows higher adds 2 * 16 =
  // 32 to y.
  EXPECT_EQ(after.y - before.y, 2 * 16);
}

TEST_F(SystemMenuTest, MinimisedWindowComesBackThroughTheWindowList) {
  install(true);
  bool afterMinimize = false, afterAltF5 = false, restored = false, active = false;
  std::string desktop, list, iconMenu;
  keys("\x1b[20;3~");  // Alt+F9: minimise
  then([&] {
    afterMinimize = minimized();
    // On this 30-row screen it is row 28, the last row of the icon slot, where the title stands.
    desktop = device->screen().rowText(device->screen().rows() - 2);
  });
  keys("\r\t\x1b");    // the icon's items take no keys: no command
  keys("\x1b[15;3~");  // Alt+F5: Restore was pruned, so nothing happens
  then([&] { afterAltF5 = minimized(); });
  device->push(mouseEvent(6, 26));  // a click on the icon (slot 0: columns 1-12, rows 26-28)
  then([&] { iconMenu = device->text(); });
  keys("\x1b");
  keys("\x17");  // Ctrl+W: the Window List
  then([&] { list = device->text(); });
  keys("\r");
  then([&] {
    restored = !minimized();
    // Being active is not enough: the focus has to be back on the Quit button, or the "q" below
    // would not end the dialog.
    active = WinQueryActiveWindow(HWND_DESKTOP) == dialogWindow &&
             WinQueryFocus(HWND_DESKTOP) == WinWindowFromID(dialogWindow, 103);
  });
  keys("q");
  EXPECT_EQ(run(100), 103u);
  EXPECT_TRUE(afterMinimize);
  EXPECT_NE(desktop.find("A window t"), std::string::npos);  // the icon's title
  EXPECT_TRUE(afterAltF5);
  EXPECT_NE(iconMenu.find("Close"), std::string::npos);
  EXPECT_EQ(iconMenu.find("Restore"), std::string::npos);
  EXPECT_NE(list.find("Window List"), std::string::npos);
  // The first 30 characters of the title end with the space after "longer". The list must show
  // those and not the "t" of "than", which is the 31st.
  EXPECT_NE(list.find("A window title that is longer "), std::string::npos);
  EXPECT_EQ(list.find("A window title that is longer t"), std::string::npos);
  EXPECT_TRUE(restored);
  EXPECT_TRUE(active);
  // Enter, Tab and Esc sent to the icon left no COMMAND or CLOSE behind; the only command is the
  // final Quit.
  EXPECT_EQ(gLog, (std::vector<std::string>{"INITDLG", "COMMAND 103"}));
}

TEST_F(SystemMenuTest, SetIconShowsTheIconOnTheDesktop) {
  IconImage image;
  image.cx = image.cy = 4;
  image.palette = {0xFF0000, 0x0000FF};
  // Four rows of four palette indexes. The top left 2x2 block is index 0, red, which the corner
  // cell is checked against.
  image.pixels = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0};
  resources.pointers[256].images = {image};
  HPOINTER icon = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 256);
  ASSERT_NE(icon, 0u);
  // No pointer 257 was put in the resources, so loading it yields 0.
  EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 257), 0u);
  install(false);
  Cell corner{};
  keys("\x1b[20;3~");
  then([&] {
    CellRect slot = iconSlotRect(*currentSystem(), 0);
    // The icon is four columns wide and centred in its slot: with columns 1 to 12 it starts at 1 +
    // (12 - 4) / 2 = 5.
    int col = slot.col0 + (slot.col1 - slot.col0 - 4) / 2;
    corner = device->screen().at(col, slot.row0);
  });
  // Wraps the handler that install() set. The init capture copies the old one before the
  // assignment replaces it, so the icon is set first and the switch entry is still added.
  gHandler = [&, previous = gHandler](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2,
                                      MRESULT& result) {
    if (msg == WM_INITDLG) WinSendMsg(hwnd, WM_SETICON, MPFROMLONG(icon), MPVOID);
    return previous(hwnd, msg, mp1, mp2, result);
  };
  run(100);
  // One cell shows two pixels, the upper as the foreground of the half block and the lower as its
  // background. Pixels (0,0) and (0,1) are both red, hence the two equal colours.
  EXPECT_EQ(corner.ch, U'▀');
  EXPECT_EQ(corner.fg, (Rgb{255, 0, 0}));
  EXPECT_EQ(corner.bg, (Rgb{255, 0, 0}));
  EXPECT_TRUE(WinDestroyPointer(icon));
  // The first call released the handle, so a second one has to fail.
  EXPECT_FALSE(WinDestroyPointer(icon));
}

}  // namespace
}  // namespace volsum::pm::testing
