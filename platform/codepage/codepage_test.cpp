// Code page 850 and back, checked against characters whose code-page bytes are known.
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

namespace volsum::codepage {
namespace {

// Valid sequences are decoded and then looked up in the sorted table: C3 9C gives (0x03 << 6) |
// 0x1C = U+00DC, whose byte is 0x9A. A valid character that the table lacks gives one '?' however
// many bytes it took.
TEST(CodePage, FromUtf8OneByteACharacter) {
  struct Case {
    // The literals are split where a letter such as 'c' follows an escape, because a hex escape
    // takes in every hex digit after it.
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

// The count of '?' shows where reading resumes. In E0 80 AF the 80 is below the A0 that E0
// requires, so each of the three bytes fails alone; E2 96 before C3 fails as one part of two
// bytes.
TEST(CodePage, BrokenUtf8IsOneQuestionMarkForEachBrokenPart) {
  // Each case: the input between 'a' and 'b', and what comes of it. A broken part is the
  // longest start of a well-formed sequence; the byte that breaks it is read again.
  struct Case {
    // A string with its own length, since a plain pointer would end the NUL case before its first
    // byte.
    std::string utf8;
    std::string cp850;
    const char* what;
  } cases[] = {
      {"\x80", "?", "a follower without a lead"},
      {"\xBF\x80", "??", "two followers"},
      {"\xC0\xAF", "??", "overlong '/' in two bytes: C0 starts nothing"},
      {"\xC1\xBF", "??", "overlong in two bytes"},
      {"\xE0\x80\xAF", "???", "overlong '/' in three bytes"},
      {"\xE0\x9F\xBF", "???", "overlong U+07FF"},
      {"\xE0\xA0\x80", "?", "U+0800, the first three-byte character, not in the page"},
      {"\xF0\x80\x80\xAF", "????", "overlong in four bytes"},
      {"\xF0\x8F\xBF\xBF", "????", "overlong U+FFFF"},
      {"\xED\xA0\x80", "???", "the first surrogate"},
      {"\xED\xBF\xBF", "???", "the last surrogate"},
      {"\xED\xA0\xBD\xED\xB8\x80", "??????", "a surrogate pair written as two"},
      {"\xED\x9F\xBF", "?", "U+D7FF, just below the surrogates"},
      {"\xF4\x8F\xBF\xBF", "?", "U+10FFFF"},
      {"\xF4\x90\x80\x80", "????", "beyond U+10FFFF"},
      {"\xF5\x80\x80\x80", "????", "a lead beyond U+10FFFF"},
      {"\xFE\xFF", "??", "bytes that never occur"},
      {"\xC3", "?", "cut short at the end"},
      {"\xE2\x96", "?", "three bytes cut short"},
      {"\xF0\x9F\x98", "?", "four bytes cut short"},
      {"\xE2\x96"
       "\xC3\x9C",
       "?\x9A", "cut short by the next character"},
      {"\xC3\xC3\x9C", "?\x9A", "a lead followed by a lead"},
      {"\xC2\x80", "?", "U+0080, a C1 control: not in the page"},
      {"\xC2\xA0", "\xFF", "no-break space"},
      {"\xC2\xAD", "\xF0", "soft hyphen"},
      {"\xEF\xBF\xBD", "?", "U+FFFD itself"},
      {"\xEF\xBB\xBF", "?", "a byte-order mark"},
      {"\xE2\x80\x97", "\xF2", "double low line"},
      {"\xC5\xBF", "?", "long s: in Latin Extended-A, not in the page"},
      {"\xC4\xB1", "\xD5", "dotless i"},
      {std::string("\0", 1), std::string("\0", 1), "NUL is ASCII"},
  };
  for (const Case& c : cases) {
    // The 'b' also breaks the cut sequences, so it must survive as itself; the end of the text is
    // met inside a sequence only by "a\xC3" in the test above.
    EXPECT_EQ(fromUtf8("a" + c.utf8 + "b"), "a" + c.cp850 + "b") << c.what;
  }
}

TEST(CodePage, EveryCodePageCharacterComesBackTheSame) {
  // An int, because an unsigned char would wrap from 0xFF to 0 and the loop would not end.
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    // DEL, like the bytes below 0x20, becomes '?' in toUtf8 and could not come back.
    if (byte == 0x7F) continue;
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(fromUtf8(toUtf8(one)), one) << byte;
  }
}

TEST(CodePage, DisplaysNeverGetControlCharacters) {
  EXPECT_EQ(toUtf8("a\x1b[2Jb\x7f\n"), "a?[2Jb??");
  EXPECT_EQ(toUtf8("\x9A"), "\xC3\x9C");
  EXPECT_EQ(toAscii("\x9An\x8B\x1b"), "?n??");
  // Eight UTF-8 bytes become seven cells, as the two of U+00DC fold into one.
  EXPECT_EQ(width(fromUtf8("\xC3\x9C"
                           "berall")),
            7u);
}

}  // namespace
}  // namespace volsum::codepage
