// The characters drawn for code-page bytes, and text for a terminal by its locale.
#include "platform/codepage/display.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace volsum::codepage {
namespace {

TEST(CodePageDisplay, EachByteIsOneCharacter) {
  // Ünïcødé, a shade and a box corner as the code page holds them; controls are never drawn.
  EXPECT_EQ(toUnicode("\x9An\x8B"
                      "c\x9B"
                      "d\x82"),
            U"Ünïcødé");
  EXPECT_EQ(toUnicode("\xB0\xDA\xFF"), U"░┌\u00A0");
  EXPECT_EQ(toUnicode(std::string("a\x1B[\x7F\0b", 6)), U"a?[??b");
}

TEST(CodePageDisplay, UtfEightOnlyWhereTheLocaleSaysSo) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    std::string shown;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "Ünïcødé"},      {nullptr, "C.utf8", "C", "Ünïcødé"},
      {"C", "C.UTF-8", "en_US.UTF-8", "?n?c?d?"},  // LC_ALL wins
      {nullptr, nullptr, "en_US.ISO-8859-1", "?n?c?d?"}, {nullptr, nullptr, nullptr, "?n?c?d?"},
  };
  for (const Case& c : cases) {
    const std::pair<const char*, const char*> settings[] = {
        {"LC_ALL", c.lcAll}, {"LC_CTYPE", c.lcCtype}, {"LANG", c.lang}};
    for (const auto& [name, value] : settings) {
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    EXPECT_EQ(forDisplay("\x9An\x8B"
                         "c\x9B"
                         "d\x82"),
              c.shown)
        << (c.lang ? c.lang : "-");
  }
}

TEST(ShownText, LineBreaksStayAndTheRestIsConverted) {
  EXPECT_EQ(shownText("\n\x9a"
                      "ber\n",
                      false, true),
            "\n\xc3\x9c"
            "ber\n");
  EXPECT_EQ(shownText("\n\x9a"
                      "ber\x07\n",
                      true, true),
            "\n?ber?\n");
  EXPECT_EQ(shownText("100%s\tx", false, true), "100%s?x");
}

}  // namespace
}  // namespace volsum::codepage
