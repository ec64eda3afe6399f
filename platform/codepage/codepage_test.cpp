// Code page 850 and back, checked against characters whose code-page bytes are known.
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

namespace volsum::codepage {
namespace {

TEST(CodePage, FromUtf8OneByteACharacter) {
  struct Case {
    const char* utf8;
    std::string cp850;
  } cases[] = {
      {"DATA", "DATA"},
      {"\xC3\x9C"
       "n\xC3\xAF"
       "c\xC3\xB8"
       "d\xC3\xA9",
       "\x9An\x8B"
       "c\x9B"
       "d\x82"},                                        // Ünïcødé
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "???"},  // 日本語
      {"\xE2\x9C\x93", "?"},                            // ✓
      {"\xE2\x96\x91", "\xB0"},                         // ░ is in the code page
      {"a\xFF"
       "b",
       "a?b"},                      // not UTF-8
      {"a\xC3", "a?"},              // cut short
      {"\xC3\x28", "?("},           // a bad follower
      {"\xF0\x9F\x98\x80!", "?!"},  // beyond the BMP
  };
  for (const Case& c : cases) EXPECT_EQ(fromUtf8(c.utf8), c.cp850) << c.utf8;
}

TEST(CodePage, EveryCodePageCharacterComesBackTheSame) {
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(fromUtf8(toUtf8(one)), one) << byte;
  }
}

TEST(CodePage, DisplaysNeverGetControlCharacters) {
  EXPECT_EQ(toUtf8("a\x1b[2Jb\x7f\n"), "a?[2Jb??");
  EXPECT_EQ(toUtf8("\x9A"), "\xC3\x9C");
  EXPECT_EQ(toAscii("\x9An\x8B\x1b"), "?n??");
  EXPECT_EQ(width(fromUtf8("\xC3\x9C"
                           "berall")),
            7u);
}

}  // namespace
}  // namespace volsum::codepage
