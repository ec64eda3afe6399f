// VOLSUM16's dialogs on a memory device: the listing as in the 32-bit build, nothing where the
// gauge would be, and its own name in the help dialog.

#include <gtest/gtest.h>
#include <unistd.h>

#include "os2/program_test_support.h"
#include "platform/pm/window_system/system.h"

namespace {

using volsum::os2::testing::expectGolden;
using volsum::os2::testing::ProgramTest;
using volsum::os2::testing::useMachine;

// Scripted sessions drive the dialogs on a text screen: start() sets its size, keys() and then()
// line up input and snapshots in order, and run() plays them until the quit keys end the program.
// Snapshots land in locals captured by reference, so those must outlive run() and are checked only
// after it.
class Dialogs16 : public ProgramTest {};

TEST_F(Dialogs16, MainDialogWithoutTheGauge) {
  for (const auto& [cols, rows] : {std::pair{132, 43}, std::pair{80, 24}, std::pair{60, 24}}) {
    useMachine("examples/office.toml");
    start(cols, rows);
    std::string shown, refreshed;
    then([&] { shown = screen(); });
    keys("\r");  // Refresh: the same listing again
    then([&] { refreshed = screen(); });
    keys("\x1bq");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(shown, refreshed);
    // The search covers the whole screen, so no figure in this machine's listing may contain 100
    // either.
    EXPECT_EQ(shown.find("100"), std::string::npos) << "a gauge scale:\n" << shown;
    expectGolden("v1-main-office-" + std::to_string(cols) + "x" + std::to_string(rows), shown);
  }
}

TEST_F(Dialogs16, CtrlArrowsScrollTheListWithItsTitlesRulerAndTotal) {
  for (const int cols : {60, 80}) {
    expectScrollingSideways(cols, "v1-main-office-" + std::to_string(cols) + "x24-scrolled");
  }
}

TEST_F(Dialogs16, TheOneXSwitchEntryReachesTheWindowList) {
  useMachine("examples/office.toml");
  start(132, 43);
  std::string title;
  PID process = 0;
  then([&] {
    const SWCNTRL& entry = volsum::pm::currentSystem()->shell().switches().back().data;
    title = entry.szSwtitle;
    process = entry.idProcess;
  });
  keys("\x1bq");
  run();
  EXPECT_EQ(title, "VOLSUM16- Disk free space");
  // The entry carries a 16-bit process id, so the host's is cut to its low word first: 70000 would
  // be compared as 4464.
  EXPECT_EQ(process, static_cast<PID>(static_cast<USHORT>(getpid())));
}

TEST_F(Dialogs16, HelpDialogNamesVolsum16) {
  useMachine("examples/office.toml");
  start(132, 43);
  std::string help;
  keys("\x1bOP");  // F1
  then([&] { help = screen(); });
  // The first Esc leaves the help dialog; the second, with q, quits as in the other tests.
  keys("\x1b\x1bq");
  run();
  EXPECT_NE(help.find("USAGE: VOLSUM16 [/k | /m] [/A | /S]"), std::string::npos) << help;
  expectGolden("v1-help-132x43", help);
}

}  // namespace
