// Whether the terminal device could open, asked without taking the terminal.
#include "platform/pm/terminal/terminal_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace volsum::pm {
namespace {

TEST(TerminalDeviceUsable, NotWithoutATerminal) {
  // ctest runs the tests with standard input and output away from any terminal.
  if (isatty(0) && isatty(1)) GTEST_SKIP() << "run from a terminal";
  std::string why;
  EXPECT_FALSE(TerminalDevice::usable(&why));
  EXPECT_EQ(why, "standard input and output are not a terminal");
}

}  // namespace
}  // namespace volsum::pm
