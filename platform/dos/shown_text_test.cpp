#include "platform/dos/shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage/display.h"

namespace volsum::dos {
namespace {

// A line written as it stands must be exactly what the conversion would have written, in a
// UTF-8 locale and in one without; anything else goes through the conversion.
TEST(ShownAsIs, OnlyWhereEveryLocaleShowsTheSameBytes) {
  struct Case {
    std::string text;
    bool asIs;
  };
  const Case cases[] = {
      {"", true},
      {"  C:  1,234  HPFS  DISK00  Ser.# 1A2B:0000\n", true},
      {"\n~ !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}\n\n", true},
      {"tab\there", false},          // a control character becomes '?'
      {"esc\x1b[2J", false},         // never reaches the terminal as a sequence
      {"del\x7f", false},            // DEL is a control character too
      {"r\xe9sum\xe9", false},       // code-page letters: UTF-8 or '?' by the locale
      {"\xb3 box \xc4\xc4", false},  // line drawing
      {"cr\r\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shownAsIs(c.text), c.asIs) << c.text;
    if (!c.asIs) continue;
    EXPECT_EQ(codepage::shownText(c.text, false, true), c.text);
    EXPECT_EQ(codepage::shownText(c.text, true, true), c.text);
  }
}

}  // namespace
}  // namespace volsum::dos
