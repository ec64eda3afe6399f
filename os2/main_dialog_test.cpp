// The PM program on a memory device: start-up, Refresh, Esc, Help, Quit and close, the system
// menu and the Window List, as a person uses them.

#include <gtest/gtest.h>

#include "core/big_size.h"
#include "core/disk_survey.h"
#include "core/test_support.h"
#include "os2/dialog_ids.h"
#include "os2/gauge.h"
#include "os2/program_test_support.h"
#include "os2/system_calls.h"
#include "platform/pm/window_system/pm.h"
#include "platform/pm/window_system/system.h"

namespace {

using volsum::os2::testing::appendToMachine;
using volsum::os2::testing::ProgramTest;
using volsum::os2::testing::useMachine;

// Matched as exact text, both spaces before the dash included. Over a machine file the frame shows
// the program's own title, since mainWindowTitle changes it only when given another machine's
// name.
constexpr const char* kTitle = "VOLSUM  - Disk free space";
constexpr const char* kEnter = "\r";
constexpr const char* kF1 = "\x1bOP";
constexpr const char* kAltF4 = "\x1b[1;3S";

// Splits a 64-bit count into the two 32-bit halves of a BigSize: 1 << 40 becomes high 256, low 0.
BigSize big(std::uint64_t value) {
  BigSize b;
  b.high = static_cast<std::uint32_t>(value >> 32);
  b.low = static_cast<std::uint32_t>(value);
  return b;
}

TEST(UsedPercent, IsTheUsedShareTruncated) {
  volsum::testing::FreshSurvey fresh;
  constexpr std::uint64_t kGB = 1000000000ULL;
  struct Case {
    std::uint64_t capacity, free;
    int expected;
  } cases[] = {
      {100 * kGB, 25 * kGB, 75},
      {3, 1, 66},
      {7, 7, 0},
      {20 * kGB, 0, 100},
      {0, 0, 0},
      {1ULL << 40, 1ULL << 39, 50},
      {~0ULL, 1, 100},
      {5 * kGB, 6 * kGB, 0},  // odd figures: more free than capacity
  };
  for (const Case& c : cases) {
    // usedPercent takes pointers, so both figures need named objects to point to.
    const BigSize capacity = big(c.capacity), free = big(c.free);
    EXPECT_EQ(volsum::os2::usedPercent(&capacity, &free), c.expected)
        << c.capacity << " " << c.free;
  }
}

class MainDialog : public ProgramTest {};

// keys() and then() only queue steps, in order; run() plays them against the live program. Results
// must therefore be checked inside a step, or after run() has returned.
TEST_F(MainDialog, OpensWithTheListingAndQuitEndsWithZero) {
  useMachine("tests/machines/survey-office.toml");
  start();
  then([&] {
    EXPECT_NE(screen().find(kTitle), std::string::npos);
    EXPECT_NE(screen().find("C:"), std::string::npos);
    EXPECT_NE(screen().find("Refresh"), std::string::npos);
  });
  keys("\x1bq");  // Alt+Q: Quit
  // Reached only if Quit left the dialog running, which is why the step itself is the failure.
  then([] { ADD_FAILURE() << "the dialog is still open after Quit"; });
  EXPECT_EQ(run(), 0);
}

TEST_F(MainDialog, EscBeepsAndTheDialogStays) {
  useMachine("tests/machines/survey-office.toml");
  start();
  keys("\x1b");
  then([&] {
    // Esc arrives as DID_CANCEL, which mainDialogProc answers with a beep; passed on to
    // WinDefDlgProc it would dismiss the dialog.
    EXPECT_EQ(beepsRung(), 1);
    EXPECT_NE(screen().find(kTitle), std::string::npos);
  });
  keys("\x1bq");
  EXPECT_EQ(run(), 0);
}

TEST_F(MainDialog, AltF4ClosesTheDialog) {
  useMachine("tests/machines/survey-office.toml");
  start();
  keys(kAltF4);
  then([] { ADD_FAILURE() << "the dialog is still open after Alt+F4"; });
  EXPECT_EQ(run(), 0);
  // Closing must not go by way of DID_CANCEL, which would beep and leave the dialog open.
  EXPECT_EQ(beepsRung(), 0);
}

// refreshAll empties the list box before it builds the listing; without that step each Refresh
// would add a second set of lines under the first.
TEST_F(MainDialog, TwoRefreshesLeaveOneCopyOfEachLine) {
  useMachine("tests/machines/survey-office.toml");
  start();
  std::string first;
  then([&] { first = screen(); });
  keys(kEnter);
  keys(kEnter);
  then([&] {
    EXPECT_EQ(screen(), first);
    EXPECT_EQ(countRows("C:"), 1);
  });
  keys("\x1bq");
  run();
}

TEST_F(MainDialog, RefreshFollowsTheMachineAndTheUnitNeverFalls) {
  useMachine("tests/machines/survey-office.toml");
  start();
  then([&] { EXPECT_EQ(countRows("Z:"), 0); });
  // A large network drive appears: the grand total passes 10^10 bytes, so thousands.
  then([] {
    // 4000000 units of 64 sectors of 512 bytes are 131072000000 bytes, past 10^10 by this drive
    // alone. The backslashes are escaped twice, for C++ and for TOML, so the name read is
    // \\SERVER\BIG.
    appendToMachine(
        "\n[drive.Z]\nattach = \"remote\"\nfs = \"LAN\"\ndata = \"\\\\\\\\SERVER\\\\BIG\"\n"
        "bytes_per_sector = 512\nsectors_per_unit = 64\nunits_total = 4000000\n"
        "units_free = 1000000\n");
  });
  keys(kEnter);
  std::string thousands;
  then([&] {
    EXPECT_EQ(countRows("Z:"), 1);
    thousands = screen();
  });
  // It goes away again: the listing follows, the unit stays at thousands.
  then([] { useMachine("tests/machines/survey-office.toml"); });
  keys(kEnter);
  then([&] {
    EXPECT_EQ(countRows("Z:"), 0);
    EXPECT_NE(thousands, screen());
  });
  keys("\x1bq");
  run();
}

// The dialog follows its machine file by itself: within a timer's tick of the file changing the
// listing is new, with the list's first line, its cursor and the focus where they were; while
// the file stays as it is, nothing is surveyed again.
TEST_F(MainDialog, FollowsAChangedMachineFileKeepingTheViewAndTheFocus) {
  useMachine("tests/machines/survey-office.toml");
  // A small screen, so that nine lines down is far enough to make the list scroll; the check on
  // before.top holds this to be so.
  start(60, 24);
  // What followChange has to preserve, read back from the list box, with the item count and first
  // line to show whether a survey took place.
  struct View {
    HWND list = 0;
    int top = 0, cursor = 0, items = 0;
    bool listFocused = false;
    std::string first;
  };
  auto view = [] {
    View v;
    const HWND dialog = WinQueryActiveWindow(HWND_DESKTOP);
    v.list = WinWindowFromID(dialog, volsum::os2::kListBox);
    v.top = SHORT1FROMMR(WinSendMsg(v.list, LM_QUERYTOPINDEX, MPVOID, MPVOID));
    // The cast to SHORT keeps "no selection" negative; as an unsigned value it would read as
    // 65535.
    v.cursor = static_cast<SHORT>(
        SHORT1FROMMR(WinSendMsg(v.list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)));
    v.items = SHORT1FROMMR(WinSendMsg(v.list, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    v.listFocused = WinQueryFocus(HWND_DESKTOP) == v.list;
    char text[80] = "";
    WinSendMsg(v.list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, sizeof text), MPFROMP(text));
    v.first = text;
    return v;
  };
  // The arrow keys go to the window with the focus. The list is looked up inside the step because
  // no dialog exists while steps are being queued.
  then([&] { WinSetFocus(HWND_DESKTOP, view().list); });
  keys("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B");  // Down, nine times
  View before;
  then([&] {
    before = view();
    EXPECT_TRUE(before.listFocused);
    EXPECT_EQ(before.cursor, 8);  // the first Down puts it on the first line
    EXPECT_GT(before.top, 0) << "the list should have scrolled to show its cursor";
    // A mark a survey would wipe out: the first line's text.
    WinSendMsg(before.list, LM_SETITEMTEXT, MPFROMSHORT(0), MPFROMP("unsurveyed"));
  });
  device->elapse(2000);  // eight ticks, the file as it was
  then([&] {
    // refreshAll deletes every line and writes it anew, so the mark survives only if none of the
    // ticks led to a refresh.
    EXPECT_EQ(view().first, "unsurveyed");
    EXPECT_EQ(countRows("Z:"), 0);
    appendToMachine(
        "\n[drive.Z]\nattach = \"remote\"\nfs = \"LAN\"\ndata = \"\\\\\\\\SRV\\\\Z\"\n"
        "bytes_per_sector = 512\nsectors_per_unit = 64\nunits_total = 4000\nunits_free = 1000\n");
  });
  device->elapse(250);  // at most one tick
  then([&] {
    const View after = view();
    EXPECT_NE(after.first, "unsurveyed") << "the change was not followed";
    // One more drive is one more line; the rest of the view must match the snapshot taken before
    // the change.
    EXPECT_EQ(after.items, before.items + 1);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.cursor, before.cursor);
    EXPECT_TRUE(after.listFocused);
    EXPECT_EQ(countRows("Z:"), 1) << screen();
  });
  keys("\x1bq");
  EXPECT_EQ(run(), 0);
}

TEST_F(MainDialog, HelpOpensAndEscClosesItTwiceAlike) {
  useMachine("tests/machines/survey-office.toml");
  start();
  std::string firstHelp;
  keys(kF1);
  then([&] {
    firstHelp = screen();
    EXPECT_NE(firstHelp.find("USAGE: VOLSUM [/k | /m] [/A | /S]"), std::string::npos);
    // Matched letter for letter as the help text has it, so the text and this check have to change
    // together.
    EXPECT_NE(firstHelp.find("dectected"), std::string::npos);
  });
  keys("\x1b");
  then([&] {
    EXPECT_EQ(screen().find("USAGE: VOLSUM"), std::string::npos);
    // With Help open, Esc belongs to the help dialog and must not reach the main dialog's beep.
    EXPECT_EQ(beepsRung(), 0);
  });
  keys(kF1);
  then([&] { EXPECT_EQ(screen(), firstHelp); });
  // The first Esc closes Help; the second begins Alt+Q, which then reaches the main dialog.
  keys("\x1b\x1bq");
  EXPECT_EQ(run(), 0);
}

TEST_F(MainDialog, WindowListShowsTheTitle) {
  useMachine("tests/machines/survey-office.toml");
  start();
  keys("\x17");                                    // Ctrl+W
  then([&] { EXPECT_GE(countRows(kTitle), 2); });  // the frame's title and the list's entry
  keys("\x1b\x1bq");
  run();
}

TEST_F(MainDialog, TheSystemMenuHoldsNoSeparatorAndNoDisabledItem) {
  useMachine("tests/machines/survey-office.toml");
  start();
  // Stays at -1 if the step never runs, so the check after run() fails instead of passing on an
  // empty list of faults.
  int items = -1;
  std::vector<std::string> faults;
  then([&] {
    // refreshAll stores this handle during start-up, so it is set by the time the step runs.
    const HWND dialog = theDiskSurvey->dialogWindow;
    MENUITEM item{};
    WinSendDlgItemMsg(dialog, FID_SYSMENU, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE),
                      MPFROMP(&item));
    const HWND pullDown = item.hwndSubMenu;
    items = SHORT1FROMMR(WinSendMsg(pullDown, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
    for (SHORT p = 0; p < items; ++p) {
      const USHORT id =
          SHORT1FROMMR(WinSendMsg(pullDown, MM_ITEMIDFROMPOSITION, MPFROMSHORT(p), MPVOID));
      MENUITEM entry{};
      WinSendMsg(pullDown, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&entry));
      if ((entry.afStyle & MIS_SEPARATOR) != 0) faults.push_back("separator " + std::to_string(id));
      if (SHORT1FROMMR(WinSendMsg(pullDown, MM_QUERYITEMATTR, MPFROM2SHORT(id, FALSE),
                                  MPFROMSHORT(MIA_DISABLED))) != 0) {
        faults.push_back("disabled " + std::to_string(id));
      }
    }
  });
  keys("\x1bq");
  run();
  // A menu pruned down to nothing would have no faults either, so some items must remain.
  EXPECT_GT(items, 0);
  EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST_F(MainDialog, TheSwitchEntryKeepsThirtyCharactersOfTheTitle) {
  useMachine("tests/machines/survey-office.toml");
  start();
  std::string kept;
  then([&] {
    // Adds a further entry, which is the last in the switch list, so back() reads this one and not
    // the entry made at start-up.
    volsum::os2::addSwitchEntry(theDiskSurvey->dialogWindow,
                                "A title of forty characters, much longer");
    kept = volsum::pm::currentSystem()->shell().switches().back().data.szSwtitle;
  });
  keys("\x1bq");
  run();
  EXPECT_EQ(kept, "A title of forty characters, m");
}

TEST_F(MainDialog, ABadOptionPrintsTheUsageAndTheDialogStillOpens) {
  useMachine("tests/machines/survey-office.toml");
  start();
  bool opened = false;
  then([&] { opened = screen().find(kTitle) != std::string::npos; });
  keys("\x1bq");
  // The usage is printed while the program runs, so the capture has to start before run() and is
  // collected straight after it.
  testing::internal::CaptureStdout();
  run({"/x", "/k"});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(opened);
  int lines = 0;
  // Counts line ends, so a last line without one would not be counted.
  for (char c : out) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 16) << out;
}

}  // namespace
