/*
 * Checks how byte counts become text: first the raw digits of formatSize, then the finished cell
 * of sizeCell, then groupThousands alone. Fixed cases pin the edges, and a seeded random run
 * compares cells with referenceCell from the test support.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/listing.h"
#include "core/test_support.h"

namespace {

using volsum::testing::u128;

BigSize make(u128 v) {
  return BigSize(static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v));
}

// Runs the whole path from bytes to cell; the 32-byte buffer is what sizeCell requires, and
// returning a std::string copies the text out before the buffer goes away.
std::string cell(u128 bytes, char mode) {
  volsum::testing::FreshSurvey fresh;
  char buf[32];
  const BigSize v = make(bytes);
  sizeCell(fresh.calc(), fresh.survey(), &v, mode, buf);
  return buf;
}

// An independent rendering: digits by repeated division, commas every three, right-aligned.

TEST(FormatSize, WritesTheFixedWidthTextOfEachUnit) {
  SizeCalculator calc;
  char text[32];
  const BigSize small = make(5);
  formatSize(calc, &small, 'B', text);
  EXPECT_STREQ(text, "                  5");
  // Splits into 12345 billions and a rest of 678901234; the first is padded to ten characters,
  // which gives the five leading blanks.
  const BigSize big = make(12345678901234ull);
  formatSize(calc, &big, 'B', text);
  EXPECT_STREQ(text, "     12345678901234");  // the billions part takes ten characters
  formatSize(calc, &big, 'K', text);
  EXPECT_STREQ(text, "     12345678901");
  const BigSize below = make(999);
  formatSize(calc, &below, 'K', text);
  EXPECT_STREQ(text, "               0");  // no digit left: a 0 marks the count as Unknown
}

TEST(SizeCell, EdgeCases) {
  struct Case {
    u128 bytes;
    char mode;
    const char* expected;
  };
  // Dropped digits are cut, not rounded, so 1999 in 'K' is 1. In 'K', 9,999,999,999,999 leaves ten
  // digits and fits, while one byte more leaves eleven and overflows.
  const Case cases[] = {
      {0, 'B', "      Unknown"},
      {0, 'K', "      Unknown"},
      {0, 'M', "      Unknown"},
      {5, 'B', "            5"},
      {1234567890, 'B', "1,234,567,890"},
      {1000000000, 'B', "1,000,000,000"},
      {2000000000, 'B', "2,000,000,000"},
      {999, 'K', "      Unknown"},
      {1000, 'K', "            1"},
      {1999, 'K', "            1"},
      {12345678901ull, 'K', "   12,345,678"},
      {123456, 'M', "      Unknown"},
      {1234567, 'M', "            1"},
      {10000000000000ull, 'M', "   10,000,000"},
      {9999999999999ull, 'K', "9,999,999,999"},
      // More than ten digits in the unit: a cell that cannot be misread.
      {10000000000ull, 'B', "*************"},
      {10000000000000ull, 'K', "*************"},
      {18446744073709551615ull, 'M', "*************"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cell(c.bytes, c.mode), c.expected)
        << static_cast<unsigned long long>(c.bytes) << " " << c.mode;
  }
}

TEST(SizeCell, AgreesWithAnIndependentRenderingInEveryUnit) {
  volsum::testing::FreshSurvey fresh;
  // The fixed seed repeats the same values in each run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  for (char mode : {'B', 'K', 'M'}) {
    for (int i = 0; i < 20000; ++i) {
      // Random magnitudes up to the limit of the decimal pair (about 4.29 × 10^18).
      u128 bytes = rng() >> (rng() % 64);
      bytes %= static_cast<u128>(4294967296ull) * 1000000000u;
      char buf[32];
      const BigSize v = make(bytes);
      sizeCell(fresh.calc(), fresh.survey(), &v, mode, buf);
      ASSERT_EQ(std::string(buf), volsum::testing::referenceCell(bytes, mode))
          << static_cast<unsigned long long>(bytes) << " " << mode;
    }
  }
}

TEST(GroupThousands, LeavesLongTextsAloneAndShowsUnknownForBlankEnds) {
  volsum::testing::FreshSurvey fresh;
  // One character beyond the 35 that groupThousands accepts, so it returns without touching the
  // text.
  char text[64] = "123456789012345678901234567890123456";  // 36 characters
  fresh.survey().groupThousands(text);
  EXPECT_STREQ(text, "123456789012345678901234567890123456");
  char blanks[32] = "             ";
  fresh.survey().groupThousands(blanks);
  EXPECT_STREQ(blanks, "      Unknown");
  // The result is longer than the input: 13 characters and the terminator replace 5, so the buffer
  // must have room for 14 bytes.
  char zero[32] = "    0";
  fresh.survey().groupThousands(zero);
  EXPECT_STREQ(zero, "      Unknown");
}

}  // namespace
