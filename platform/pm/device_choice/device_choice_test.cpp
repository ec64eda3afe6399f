/*
 * Checks that a named setting outweighs the display, that other settings are refused with a fixed
 * message, and that probing a display that does not open ends at the terminal.
 */
#include "platform/pm/device_choice/device_choice.h"

#include <gtest/gtest.h>

namespace volsum::pm::choice {
namespace {

TEST(DeviceChoice, PlansFromTheSettingAndTheDisplay) {
  struct Case {
    const char* setting;
    const char* display;
    DevicePlan plan;
  };
  const Case cases[] = {
      {nullptr, nullptr, DevicePlan::Terminal},    {nullptr, "", DevicePlan::Terminal},
      {"", nullptr, DevicePlan::Terminal},         {nullptr, ":0", DevicePlan::XThenTerminal},
      {"", ":3", DevicePlan::XThenTerminal},       {"terminal", ":0", DevicePlan::Terminal},
      {"x11", nullptr, DevicePlan::XThenTerminal}, {"x11", ":0", DevicePlan::XThenTerminal},
      {"terminal", nullptr, DevicePlan::Terminal},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto plan = planDevice(c.setting, c.display, &error);
    ASSERT_TRUE(plan.has_value()) << (c.setting ? c.setting : "(unset)");
    EXPECT_EQ(*plan, c.plan) << (c.setting ? c.setting : "(unset)") << " "
                             << (c.display ? c.display : "(unset)");
    EXPECT_EQ(error, "");
  }
}

TEST(DeviceChoice, RefusesOtherSettingsWithoutRepeatingThem) {
  // Matching is exact, so upper case and a trailing blank are refused too.
  for (const char* setting : {"X11", "tty", "\x1b]0;x\x07", "x11 "}) {
    std::string error;
    EXPECT_FALSE(planDevice(setting, ":0", &error).has_value());
    EXPECT_EQ(error, "VOLSUM_DEVICE must be terminal or x11");
  }
}

TEST(DeviceChoice, FallsBackToTheTerminalWhenTheDisplayDoesNotOpen) {
  // A display number no server listens on, named in the process's DISPLAY.
  const char* saved = std::getenv("DISPLAY");
  // A copy, because setenv may invalidate the text getenv points to.
  const std::string keep = saved != nullptr ? saved : "";
  // The literal is split because a hex escape takes in all hex digits after it, and 987 would
  // become part of it.
  setenv("DISPLAY",
         ":\x1b"
         "987",
         1);
  std::string fallback;
  EXPECT_EQ(probeDevice(DevicePlan::XThenTerminal, &fallback), DeviceKind::Terminal);
  EXPECT_EQ(fallback, "the X display :?987 cannot be opened");
  EXPECT_EQ(probeDevice(DevicePlan::Terminal, &fallback), DeviceKind::Terminal);
  // The second probe clears the reason left by the first.
  EXPECT_EQ(fallback, "");
  // EXPECT lets a failed check run on to here, so DISPLAY is put back either way.
  if (saved != nullptr) {
    setenv("DISPLAY", keep.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace
}  // namespace volsum::pm::choice
