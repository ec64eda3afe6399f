// The dialog manager's keyboard and mouse: Tab and Shift+Tab, arrows in a group, Enter, Esc,
// F1 and BS_HELP, mnemonics with Alt and plain, the space bar, clicks.

#include <gtest/gtest.h>

#include "platform/pm/window_system/test_dialogs.h"

namespace volsum::pm::testing {
namespace {

class DialogKeysTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    ControlTemplate list{WC_LISTBOX, "", 21, 0, 20, 120, 24, WS_VISIBLE | WS_TABSTOP, {}, {}};
    ControlTemplate delta = pushButton(13, "~Delta", 135, 60);
    delta.style |= WS_DISABLED;
    ControlTemplate gamma = pushButton(12, "~Gamma", 90, 60);
    gamma.style &= ~WS_TABSTOP;
    resources.dialogs[100] =
        dialog(100, 240, 90,
               {pushButton(10, "~Alpha", 0, 60, BS_DEFAULT), pushButton(11, "~Beta", 45, 60), gamma,
                delta, textLine(20, "~Label", 0, 46, 60, DT_MNEMONIC), list,
                pushButton(30, "~Help", 180, 0, BS_HELP | WS_GROUP)});
    start();
    // Commands are only recorded, so that the dialog stays open.
    gHandler = [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT&) { return msg == WM_COMMAND; };
  }

  // Queues `bytes` and then notes the id of the focus window.
  void focusAfter(std::string_view bytes) {
    keys(bytes);
    then([this] { focus.push_back(WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID)); });
  }

  std::vector<USHORT> focus;
};

TEST_F(DialogKeysTest, TabVisitsTabStopsAndShiftTabGoesBack) {
  focusAfter("");
  focusAfter("\t");
  focusAfter("\t");
  focusAfter("\t");
  focusAfter("\t");
  focusAfter("\x1b[Z");
  focusAfter("\x1b[Z");
  run(100);
  EXPECT_EQ(focus, (std::vector<USHORT>{10, 11, 21, 30, 10, 30, 21}));
}

TEST_F(DialogKeysTest, ArrowsMoveWithinTheGroupAndWrap) {
  focusAfter("\x1b[C");
  focusAfter("\x1b[B");
  focusAfter("\x1b[C");  // Delta is disabled: round to Alpha
  focusAfter("\x1b[D");
  focusAfter("\x1b[A");
  run(100);
  EXPECT_EQ(focus, (std::vector<USHORT>{11, 12, 10, 12, 11}));
}

// The dialog's list box has no LS_HORZSCROLL: Ctrl+Left and Ctrl+Right are arrows here.
TEST_F(DialogKeysTest, CtrlArrowsMoveWithinTheGroupWhereNoListScrollsSideways) {
  focusAfter("\x1b[1;5C");
  focusAfter("\x1b[1;5C");
  focusAfter("\x1b[1;5D");
  run(100);
  EXPECT_EQ(focus, (std::vector<USHORT>{11, 12, 11}));
}

TEST_F(DialogKeysTest, EnterPressesTheFocusedButtonElseTheDefault) {
  keys("\r");    // Alpha has the focus
  keys("\t\r");  // Beta
  keys("\t\r");  // the list box: the default button
  run(100);
  EXPECT_EQ(gLog, (std::vector<std::string>{"INITDLG", "COMMAND 10", "COMMAND 11", "COMMAND 10"}));
}

TEST_F(DialogKeysTest, EscPostsCancelAndF1AndTheHelpButtonSendHelp) {
  keys("\x1b");
  keys("\x1bOP");
  keys("\x1bh");  // Alt+H presses the BS_HELP button
  keys(" ");      // the space bar presses the focused (help) button again
  run(100);
  EXPECT_EQ(gLog, (std::vector<std::string>{"INITDLG", "COMMAND 2", "HELP", "HELP", "HELP"}));
}

TEST_F(DialogKeysTest, MnemonicsWithAltAlwaysAndPlainOnlyFromAButton) {
  keys(
      "\x1b"
      "b");             // Alt+B: Beta
  keys("g");            // a button has the focus: the plain letter presses Gamma
  focusAfter("\x1bl");  // Alt+L: the label gives the focus to the list box
  keys("a");            // the list box has the focus: a plain letter is not a mnemonic
  keys(
      "\x1b"
      "a");  // Alt+A still is
  keys(
      "\x1b"
      "d");  // Delta is disabled
  run(100);
  EXPECT_EQ(gLog, (std::vector<std::string>{"INITDLG", "COMMAND 11", "COMMAND 12", "COMMAND 10"}));
  EXPECT_EQ(focus, (std::vector<USHORT>{21}));
}

TEST_F(DialogKeysTest, MnemonicsAreUnderlinedAndClicksPressButtons) {
  int row = -1, col = -1;
  bool underlined = false;
  then([&] {
    row = rowOf("Beta");
    col = colOf(row, "Beta");
    underlined = device->screen().at(col, row).attr == kUnderline &&
                 device->screen().at(col + 1, row).attr == 0;
  });
  then([&] { device->push(mouseEvent(col + 1, row)); });
  run(100);
  EXPECT_TRUE(underlined);
  EXPECT_NE(row, -1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"INITDLG", "COMMAND 11"}));
}

}  // namespace
}  // namespace volsum::pm::testing
