// Dialogs on the memory device: creation order, WM_INITDLG, modal nesting, the defaults of
// WinDefDlgProc, Esc versus Close, and the end of input.

#include <gtest/gtest.h>

#include "platform/pm/window_system/desktop.h"
#include "platform/pm/window_system/test_dialogs.h"

namespace volsum::pm::testing {
namespace {

// Shared by the probe windows and the test's handler, so creations and WM_INITDLG land in one
// sequence. It is global, hence the clear before the dialog runs.
std::vector<std::string> gCreated;

MRESULT EXPENTRY probeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // The id is noted while the window is being created, so the list shows creation order; the
  // message still goes on to the default procedure.
  if (msg == WM_CREATE) {
    gCreated.push_back("create " + std::to_string(WinQueryWindowUShort(hwnd, QWS_ID)));
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class DialogTest : public PmTest {};

TEST_F(DialogTest, CreatesControlsInTemplateOrderThenSendsInitDlg) {
  ControlTemplate probe{"Probe", "", 0, 0, 0, 20, 8, WS_VISIBLE, {}, {}};
  std::vector<ControlTemplate> controls;
  // The ids are out of numeric order, so creating the controls sorted by id would give 10, 20, 30
  // and fail the comparison with 30, 10, 20.
  for (USHORT id : {USHORT{30}, USHORT{10}, USHORT{20}}) {
    probe.id = id;
    controls.push_back(probe);
  }
  controls.push_back(pushButton(DID_OK, "~Ok", 0, 20));
  resources.dialogs[100] = dialog(100, 120, 60, controls);
  start();
  gCreated.clear();
  ASSERT_TRUE(WinRegisterClass(hab, "Probe", probeProc, 0, 0));
  int params = 7;
  HWND seenFocus = 0;
  // Starts as the opposite of the expected value, so the test also fails if WM_INITDLG never
  // arrives.
  bool visibleAtInit = true;
  void* seenParams = nullptr;
  gHandler = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT&) {
    if (msg == WM_INITDLG) {
      gCreated.push_back("initdlg");
      // Finding all three ids here shows that the controls exist before the dialog procedure is
      // asked to initialise them.
      for (ULONG id : {10u, 20u, 30u}) EXPECT_NE(WinWindowFromID(hwnd, id), 0u) << id;
      visibleAtInit = WinIsWindowVisible(hwnd) != 0;
      seenFocus = HWNDFROMMP(mp1);
      seenParams = PVOIDFROMMP(mp2);
    }
    return false;
  };
  // Input has to be queued before the call below, which returns only once the dialog has ended.
  keys("\r");  // Enter presses Ok, the first tab stop
  ULONG result = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, recordingProc, NULLHANDLE, 100, &params);
  EXPECT_EQ(result, DID_OK);
  EXPECT_EQ(gCreated, (std::vector<std::string>{"create 30", "create 10", "create 20", "initdlg"}));
  EXPECT_FALSE(visibleAtInit);
  EXPECT_EQ(seenParams, &params);
  EXPECT_NE(seenFocus, 0u);
  EXPECT_EQ(gLog, (std::vector<std::string>{"INITDLG", "COMMAND 1"}));
}

TEST_F(DialogTest, MissingTemplateAndUnknownClassFail) {
  // Two different failures: 100 has no template at all, while 101 has one whose control names an
  // unregistered class. The modal call reports DID_ERROR, the plain load a null handle, and
  // neither gets as far as WM_INITDLG.
  ControlTemplate bad{"NoSuchClass", "", 5, 0, 0, 20, 8, WS_VISIBLE, {}, {}};
  resources.dialogs[101] = dialog(101, 120, 60, {bad});
  start();
  EXPECT_EQ(run(100), DID_ERROR);
  EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, recordingProc, NULLHANDLE, 101, nullptr), 0u);
  EXPECT_TRUE(gLog.empty());
}

TEST_F(DialogTest, UnhandledCommandDismissesWithItsIdAndTheEndOfInputGivesUp) {
  resources.dialogs[100] =
      dialog(100, 200, 60, {pushButton(42, "~Go", 0, 0), pushButton(43, "~Stay", 50, 0)});
  start();
  // One Enter serves the first run only: it presses Go, the first button, and its id 42 becomes
  // the result. The second run starts with an empty script.
  keys("\r");
  EXPECT_EQ(run(100), 42u);
  // No more input: the modal loop ends instead of waiting for ever.
  EXPECT_EQ(run(100), DID_ERROR);
}

TEST_F(DialogTest, DismissedAtInitDlgReturnsAtOnce) {
  resources.dialogs[100] = dialog(100, 200, 60, {pushButton(103, "~Quit", 0, 0)});
  start();
  gHandler = [](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT&) {
    if (msg == WM_INITDLG) WinDismissDlg(hwnd, 5);
    return false;
  };
  keys("q");  // never read: the dialog is gone before it waits for input
  EXPECT_EQ(run(100), 5u);
  EXPECT_EQ(gLog, std::vector<std::string>{"INITDLG"});
}

TEST_F(DialogTest, EscBeepsWhereTheProcedureSaysSoButCloseDismissesWithCancel) {
  resources.dialogs[100] = dialog(100, 200, 60, {pushButton(103, "~Quit", 0, 0)});
  start();
  gHandler = [](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT&) {
    // Swallowing the cancel command keeps the dialog open after Esc. Close still ends it with
    // DID_CANCEL, and the log shows CLOSE without a second COMMAND 2, so it does not pass through
    // this branch.
    if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_CANCEL) {
      ringBell(100, 100);
      return true;
    }
    return false;
  };
  bool openAfterEsc = false;
  keys("\x1b");
  // Queued between the two keys, this step runs inside the modal loop, after Esc was handled and
  // before Close; the title still being on a row means the dialog is open.
  then([&] { openAfterEsc = rowOf("Dialog 100") >= 0; });
  keys("\x1b[1;3S");  // Alt+F4: the system menu's Close
  EXPECT_EQ(run(100), DID_CANCEL);
  EXPECT_TRUE(openAfterEsc);
  EXPECT_EQ(device->beeps(), (std::vector<std::pair<unsigned, unsigned>>{{100, 100}}));
  EXPECT_EQ(gLog, (std::vector<std::string>{"INITDLG", "COMMAND 2", "CLOSE"}));
}

TEST_F(DialogTest, CloseFromTheSystemMenuSendsClose) {
  resources.dialogs[100] = dialog(100, 200, 60, {pushButton(103, "~Quit", 0, 0)});
  start();
  std::string menu;
  keys("\x1b[21~");  // F10 opens the system menu
  // The screen is copied while the menu is open, because choosing Close takes both menu and dialog
  // away before run returns.
  then([&] { menu = device->text(); });
  keys("c");  // its mnemonic chooses Close
  EXPECT_EQ(run(100), DID_CANCEL);
  EXPECT_NE(menu.find("Close"), std::string::npos);
  EXPECT_NE(menu.find("Window list"), std::string::npos);
  EXPECT_EQ(gLog.back(), "CLOSE");
}

TEST_F(DialogTest, NestedDialogDisablesItsOwnerUntilItEnds) {
  resources.dialogs[100] = dialog(100, 200, 60, {pushButton(103, "~Quit", 0, 0)});
  resources.dialogs[101] = dialog(101, 160, 40, {pushButton(DID_OK, "~Ok", 0, 0)});
  resources.dialogs[101].title = "Inner";
  resources.dialogs[101].x = 20;
  resources.dialogs[101].y = 40;
  start();
  HWND outer = 0;
  ULONG inner = 0;
  gHandler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT&) {
    // Both dialogs share this handler, so the test for 0 keeps the first handle when the inner
    // dialog sends its own WM_INITDLG.
    if (msg == WM_INITDLG && outer == 0) outer = hwnd;
    if (msg == WM_HELP && hwnd == outer) {
      // This call blocks inside the outer dialog's WM_HELP until the inner one ends, so the script
      // goes on in the nested loop: the first q is ignored, Enter gives COMMAND 1, and only the
      // second q gives COMMAND 103.
      inner = run(101, hwnd);
      return true;
    }
    return false;
  };
  bool ownerEnabledInside = true, innerActive = false, ownerBackAfter = false;
  keys("\x1bOP");  // F1: WM_HELP opens the inner dialog
  then([&] {
    ownerEnabledInside = WinIsWindowEnabled(outer) != 0;
    HWND active = WinQueryActiveWindow(HWND_DESKTOP);
    innerActive = active != outer && active != 0;
  });
  keys("q");  // Quit belongs to the disabled owner: nothing happens
  keys("\r");
  then([&] {
    ownerBackAfter = WinIsWindowEnabled(outer) != 0 && WinQueryActiveWindow(HWND_DESKTOP) == outer;
  });
  keys("q");
  EXPECT_EQ(run(100), 103u);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(innerActive);
  EXPECT_TRUE(ownerBackAfter);
  EXPECT_EQ(inner, DID_OK);
  EXPECT_EQ(gLog,
            (std::vector<std::string>{"INITDLG", "HELP", "INITDLG", "COMMAND 1", "COMMAND 103"}));
}

TEST_F(DialogTest, SendIsDirectAndPostWaitsForTheLoop) {
  resources.dialogs[100] = dialog(100, 200, 60, {pushButton(103, "~Quit", 0, 0)});
  start();
  gHandler = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT& result) {
    if (msg == WM_INITDLG) {
      // The posted 1 stays in the queue while the sent 2 re-enters this handler at once. That is
      // why "user 2" and "sent 77" are logged before "user 1", although the post came first.
      WinPostMsg(hwnd, WM_USER, MPFROMLONG(1), MPVOID);
      gLog.push_back("posted");
      result = WinSendMsg(hwnd, WM_USER, MPFROMLONG(2), MPVOID);
      gLog.push_back("sent " + std::to_string(LONGFROMMR(result)));
      // Clears the 77 left by the send, since a nonzero reply to WM_INITDLG would tell the system
      // that the procedure has set the focus itself.
      result = nullptr;
      return true;
    }
    if (msg == WM_USER) {
      gLog.push_back("user " + std::to_string(LONGFROMMP(mp1)));
      // Only the posted message dismisses, so the result 9 also proves that it was delivered by
      // the modal loop.
      if (LONGFROMMP(mp1) == 1) WinDismissDlg(hwnd, 9);
      result = MRFROMLONG(77);
      return true;
    }
    return false;
  };
  EXPECT_EQ(run(100), 9u);
  EXPECT_EQ(gLog, (std::vector<std::string>{"INITDLG", "posted", "user 2", "sent 77", "user 1"}));
}

TEST_F(DialogTest, TooSmallScreenClipsTheDialog) {
  // Even at the coarsest scale of 8 units a column, 437 units need about 55 columns and 131 units
  // about 17 rows, so the frame cannot fit on 20 by 6 cells.
  resources.dialogs[100] = dialog(100, 437, 131, {pushButton(102, "~Refresh", 361, 0)});
  start(20, 6);
  std::string screen;
  then([&] { screen = device->text(); });
  // The button starts at unit 361, around column 45 and thus off the screen, yet Enter must still
  // press it.
  keys("\r");
  EXPECT_EQ(run(100), 102u);
  // The upper left part of the frame is on the screen (its title bar on the top row), the
  // rest is cut off at the bottom and the right.
  EXPECT_EQ(device->screen().rowText(0).substr(0, 3), "┌");
  // A box-drawing character is three bytes in UTF-8, so substr(0, 3) takes exactly the first cell.
  EXPECT_EQ(device->screen().rowText(4).substr(0, 3), "│");
  EXPECT_EQ(device->screen().cols(), 20);
}

// Program text is code page 850, one byte a character: a label such as "Über" is drawn as
// its characters in as many cells as it has bytes, so the columns after it stay in place.
TEST_F(DialogTest, CodePageTextIsDrawnAsItsCharacters) {
  // The literal is split after \x81 because a hex escape takes in every hex digit that follows,
  // and the c of "cher" is one. The same goes for \x9A before "ber".
  resources.dialogs[100] = dialog(100, 120, 40,
                                  {pushButton(103,
                                              "~B\x81"
                                              "cher",
                                              0, 0)});
  setDesktopLines(
      {"L: \x9A"
       "ber |",
       "M: \xB0\xDA\xFF |"});
  start(60, 20);
  std::string top, second, screen;
  // The rows are read while the dialog is up, before the q that closes it.
  then([&] {
    top = device->screen().rowText(0);
    second = device->screen().rowText(1);
    screen = device->screen().text();
  });
  keys("q");
  run(100);
  // Emptied again so that these lines do not show up behind the dialogs of a later test.
  setDesktopLines({});
  EXPECT_EQ(top, "L: Über |");
  EXPECT_EQ(second, "M: ░┌\u00A0 |");
  EXPECT_NE(screen.find("Bücher"), std::string::npos) << screen;
}

TEST_F(DialogTest, DesktopShowsItsLinesBehindTheWindowsWithoutControlCharacters) {
  resources.dialogs[100] = dialog(100, 120, 40, {pushButton(103, "~Quit", 0, 0)});
  // Only the control bytes \x1b and \x07 turn into question marks, one cell each. The printable
  // rest of the escape sequence, [31m, stays as plain text and so cannot change the terminal's
  // colour.
  setDesktopLines({"C: /", "D: /home \x1b[31mred\x07"});
  start(60, 20);
  std::string top, second;
  then([&] {
    top = device->screen().rowText(0);
    second = device->screen().rowText(1);
  });
  keys("q");
  run(100);
  setDesktopLines({});
  EXPECT_EQ(top, "C: /");
  EXPECT_EQ(second, "D: /home ?[31mred?");
}

}  // namespace
}  // namespace volsum::pm::testing
