// Which half of the executable starts.
#include "platform/loader/loader.h"

#include <gtest/gtest.h>

namespace {

using volsum::loader::chooseHalf;
using volsum::loader::Half;

TEST(ChooseHalf, FollowsTheSettingAndTheTerminal) {
  struct Case {
    const char* setting;
    bool canPresent;
    std::optional<Half> expected;
  } cases[] = {
      {nullptr, true, Half::Pm},   {nullptr, false, Half::Dos},  {"", true, Half::Pm},
      {"", false, Half::Dos},      {"dos", true, Half::Dos},     {"dos", false, Half::Dos},
      {"os2", true, Half::Pm},     {"os2", false, std::nullopt}, {"OS2", true, std::nullopt},
      {"x11", true, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(chooseHalf(c.setting, c.canPresent, "no terminal", &error), c.expected)
        << (c.setting ? c.setting : "(unset)") << " " << c.canPresent;
    EXPECT_EQ(error.empty(), c.expected.has_value()) << error;
  }
}

TEST(ChooseHalf, NamesABadSettingWithoutItsControlCharacters) {
  std::string error;
  EXPECT_EQ(chooseHalf("win\x1b[2J", true, "", &error), std::nullopt);
  EXPECT_EQ(error, "VOLSUM_SYSTEM must be os2 or dos, not \"win?[2J\"");
  EXPECT_EQ(chooseHalf("os2", false, "standard input and output are not a terminal", &error),
            std::nullopt);
  EXPECT_EQ(error,
            "VOLSUM_SYSTEM=os2, but the dialog cannot be shown: standard input and output are not "
            "a terminal");
}

}  // namespace
