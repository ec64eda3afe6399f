// The picture is presented again only when something changed: input that changes nothing
// leaves the screen alone, and every change, a tracker's too, is drawn before the next wait.

#include <gtest/gtest.h>

#include "platform/pm/window_system/test_dialogs.h"

namespace volsum::pm::testing {
namespace {

class RenderTest : public PmTest {};

TEST_F(RenderTest, PresentsOnlyWhatChanged) {
  resources.dialogs[100] =
      dialog(100, 120, 40, {pushButton(103, "~Quit", 0, 0), pushButton(104, "~Other", 40, 0)});
  start(100, 30);
  // Each scripted check asks for one picture of its own; the counts below are beyond that.
  std::vector<int> counts;
  auto note = [&] { then([&] { counts.push_back(device->presents()); }); };
  note();
  device->push(mouseEvent(90, 20, 1, false));  // a release with nothing dragged
  device->push(mouseEvent(90, 20, 4, true));   // the wheel over the desktop
  device->push(mouseEvent(90, 20, 1, true));   // a click on the bare desktop
  note();
  keys("\t");  // the focus moves to the other button
  note();
  keys("\x1b[21~\x1b[B");  // F10 opens the system menu, Down moves its cursor
  note();
  keys("\x1b");
  keys("q");
  EXPECT_EQ(run(100), 103u);
  ASSERT_EQ(counts.size(), 4u);
  EXPECT_EQ(counts[1] - counts[0], 1) << "input that changed nothing was drawn";
  EXPECT_EQ(counts[2] - counts[1], 2);
  EXPECT_EQ(counts[3] - counts[2], 3);
}

}  // namespace
}  // namespace volsum::pm::testing
