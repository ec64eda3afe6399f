// Timers on the memory device, whose clock moves only as its script says: WM_TIMER when each
// timer is due, in the order they fall due, after the messages and input already there; a
// stopped timer, a restarted one and a destroyed window's; and a tick that changes nothing draws
// nothing.

#include <gtest/gtest.h>

#include "platform/pm/window_system/test_dialogs.h"

namespace volsum::pm::testing {
namespace {

class TimerTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    resources.dialogs[100] = dialog(100, 200, 60, {pushButton(103, "~Quit", 0, 0)});
    start();
  }
  // "id@clock" for each WM_TIMER that reaches the dialog.
  std::vector<std::string> ticks;
  int sevens = 0;
  std::string tick(MPARAM mp1) {
    return std::to_string(LONGFROMMP(mp1)) + "@" + std::to_string(device->clockMs());
  }
};

TEST_F(TimerTest, TicksComeWhenDueEarliestFirstAndTimersDueTogetherInTheOrderStarted) {
  gHandler = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT&) {
    if (msg == WM_INITDLG) {
      EXPECT_EQ(WinStartTimer(hab, hwnd, 1, 100), 1u);
      EXPECT_EQ(WinStartTimer(hab, hwnd, 2, 30), 2u);
      EXPECT_EQ(WinStartTimer(hab, hwnd, 3, 100), 3u);
    }
    if (msg == WM_TIMER) ticks.push_back(tick(mp1));
    return false;
  };
  device->elapse(250);
  EXPECT_EQ(run(100), DID_ERROR);  // the script's end ends the dialog
  EXPECT_EQ(ticks,
            (std::vector<std::string>{"2@30", "2@60", "2@90", "1@100", "3@100", "2@120", "2@150",
                                      "2@180", "1@200", "3@200", "2@210", "2@240"}));
  EXPECT_EQ(device->clockMs(), 250);
}

TEST_F(TimerTest, APostedMessageComesBeforeTheNextTickAndTimeWithoutTimersPassesInOneWait) {
  std::vector<std::string> seen;
  HWND dialog = 0;
  gHandler = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT&) {
    if (msg == WM_INITDLG) dialog = hwnd;
    if (msg == WM_TIMER) {
      seen.push_back("timer " + tick(mp1));
      // Timer 7 is due again at once, yet the message posted here comes first.
      WinPostMsg(hwnd, WM_USER, MPVOID, MPVOID);
      if (LONGFROMMP(mp1) == 7 && ++sevens == 2) WinStopTimer(hab, hwnd, 7);
    }
    if (msg == WM_USER) seen.push_back("user @" + std::to_string(device->clockMs()));
    return false;
  };
  device->elapse(40);  // no timer: passes in one wait
  then([&] {
    EXPECT_EQ(device->clockMs(), 40);
    WinStartTimer(hab, dialog, 7, 0);  // due whenever the queue is empty
    WinStartTimer(hab, dialog, 8, 50);
  });
  device->elapse(60);
  EXPECT_EQ(run(100), DID_ERROR);
  EXPECT_EQ(seen, (std::vector<std::string>{"timer 7@40", "user @40", "timer 7@41", "user @41",
                                            "timer 8@90", "user @90"}));
}

TEST_F(TimerTest, StoppedRestartedAndDestroyedWindowsTimersTickNoMore) {
  HWND child = 0;
  gHandler = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT&) {
    if (msg == WM_INITDLG) {
      EXPECT_EQ(WinStartTimer(hab, 0, 1, 10), 0u);     // no window
      EXPECT_EQ(WinStartTimer(hab, hwnd, 0, 10), 0u);  // no id
      EXPECT_EQ(WinStopTimer(hab, hwnd, 1), FALSE);    // not running
      EXPECT_EQ(WinStartTimer(hab, hwnd, 1, 10), 1u);
      EXPECT_EQ(WinStartTimer(hab, hwnd, 2, 25), 2u);
      child = WinWindowFromID(hwnd, 103);
      EXPECT_EQ(WinStartTimer(hab, child, 5, 10), 5u);  // the button's timer
    }
    if (msg == WM_TIMER) {
      ticks.push_back(tick(mp1));
      if (LONGFROMMP(mp1) == 2 && ticks.back() == "2@25") {
        EXPECT_EQ(WinStopTimer(hab, hwnd, 1), TRUE);
        EXPECT_EQ(WinStopTimer(hab, hwnd, 1), FALSE);
        EXPECT_EQ(WinStartTimer(hab, hwnd, 2, 40), 2u);  // restarted: 40 from now on
      }
    }
    return false;
  };
  then([&] { EXPECT_EQ(WinDestroyWindow(child), TRUE); });
  device->elapse(110);
  EXPECT_EQ(run(100), DID_ERROR);
  // Timer 5 belonged to the button, destroyed before any time passed.
  EXPECT_EQ(ticks, (std::vector<std::string>{"1@10", "1@20", "2@25", "2@65", "2@105"}));
}

TEST_F(TimerTest, ATickThatChangesNothingDrawsNothingAndOneThatDoesDrawsOnce) {
  int presentsBefore = 0;
  gHandler = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT&) {
    if (msg == WM_INITDLG) WinStartTimer(hab, hwnd, 1, 100);
    if (msg == WM_TIMER) {
      ticks.push_back(tick(mp1));
      if (device->clockMs() == 300) WinSetDlgItemText(hwnd, 103, "~Later");
    }
    return false;
  };
  then([&] { presentsBefore = device->presents(); });
  device->elapse(250);
  then([&] {
    EXPECT_EQ(ticks.size(), 2u);
    // The then-step's own redraw is the only picture since.
    EXPECT_EQ(device->presents(), presentsBefore + 1);
    presentsBefore = device->presents();
  });
  device->elapse(100);
  then([&] {
    EXPECT_EQ(device->presents(), presentsBefore + 2);  // the tick's change, then this step
    EXPECT_GE(rowOf("Later"), 0);
  });
  EXPECT_EQ(run(100), DID_ERROR);
}

}  // namespace
}  // namespace volsum::pm::testing
