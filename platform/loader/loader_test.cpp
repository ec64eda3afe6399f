// Which part of the executable starts.
#include "platform/loader/loader.h"

#include <gtest/gtest.h>

namespace {

using volsum::loader::choosePart;
using volsum::loader::Part;

TEST(ChoosePart, FollowsTheSettingAndTheTerminal) {
  struct Case {
    const char* setting;
    bool canPresent;
    std::optional<Part> expected;
  } cases[] = {
      {nullptr, true, Part::Pm},   {nullptr, false, Part::Dos},  {"", true, Part::Pm},
      {"", false, Part::Dos},      {"dos", true, Part::Dos},     {"dos", false, Part::Dos},
      {"os2", true, Part::Pm},     {"os2", false, std::nullopt}, {"OS2", true, std::nullopt},
      {"x11", true, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(choosePart(c.setting, c.canPresent, "no terminal", &error), c.expected)
        << (c.setting ? c.setting : "(unset)") << " " << c.canPresent;
    EXPECT_EQ(error.empty(), c.expected.has_value()) << error;
  }
}

TEST(ChoosePart, NamesABadSettingWithoutItsControlCharacters) {
  std::string error;
  EXPECT_EQ(choosePart("win\x1b[2J", true, "", &error), std::nullopt);
  EXPECT_EQ(error, "VOLSUM_SYSTEM must be os2 or dos, not \"win?[2J\"");
  EXPECT_EQ(choosePart("os2", false, "standard input and output are not a terminal", &error),
            std::nullopt);
  EXPECT_EQ(error,
            "VOLSUM_SYSTEM=os2, but the dialog cannot be shown: standard input and output are not "
            "a terminal");
}

}  // namespace
