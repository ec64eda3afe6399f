#include "platform/codepage/clean_text.h"

#include <gtest/gtest.h>

#include <string>

namespace volsum::codepage {
namespace {

// The edges of each sequence length, and each way a sequence can be false: a stray or missing
// continuation byte, a cut end, an overlong form, a surrogate, a value beyond U+10FFFF.
TEST(Utf8SequenceLength, TakesValidSequencesAndNothingElse) {
  struct Case {
    std::string text;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", 1},
      {"\x7F", 1},
      {"\xC2\x80", 2},          // U+0080
      {"\xDF\xBF", 2},          // U+07FF
      {"\xE0\xA0\x80", 3},      // U+0800
      {"\xED\x9F\xBF", 3},      // U+D7FF
      {"\xEE\x80\x80", 3},      // U+E000
      {"\xEF\xBF\xBF", 3},      // U+FFFF
      {"\xF0\x90\x80\x80", 4},  // U+10000
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
      {"\x80", 0},              // a continuation byte alone
      {"\xC0\x80", 0},          // overlong NUL
      {"\xC1\xBF", 0},
      {"\xE0\x9F\xBF", 0},      // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", 0},  // overlong U+FFFF
      {"\xED\xA0\x80", 0},      // U+D800
      {"\xED\xBF\xBF", 0},      // U+DFFF
      {"\xF4\x90\x80\x80", 0},  // U+110000
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"\xC3", 0},  // cut
      {"\xE2\x82", 0},
      {"\xC3(", 0},  // not continued
      {"\xE2\x82(", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(utf8SequenceLength(c.text, 0), c.length);
    // The same sequence further into a text.
    EXPECT_EQ(utf8SequenceLength("xy" + c.text, 2), c.length);
  }
}

}  // namespace
}  // namespace volsum::codepage
