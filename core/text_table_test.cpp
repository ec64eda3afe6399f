// The program's own table, decoded at start-up: the roles and layout rules its texts must meet.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/disk_survey.h"
#include "core/test_support.h"

namespace {

using volsum::testing::FreshSurvey;

// The table's text is itself the format, so it has to take one character and then four strings, in
// that order. A result longer than 1023 characters would be cut.
std::string formatted(int entry, char letter, const char* a, const char* b, const char* c,
                      const char* d) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, text(entry), letter, a, b, c, d);
  return buf;
}

// The same for the totals lines, whose formats take two strings and no letter.
std::string formatted2(int entry, const char* a, const char* b) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, text(entry), a, b);
  return buf;
}

// The conversions of a format text, in order ("%c%s%s" …).
std::string conversions(const char* format) {
  std::string out;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    // Skips flags, width and precision, so "%-11.11s" gives "%s" just as a plain one does. A
    // doubled percent sign comes out as "%%" and so counts as a conversion.
    ++p;
    while (*p == '-' || (*p >= '0' && *p <= '9') || *p == '.') ++p;
    out += '%';
    out += *p;
  }
  return out;
}

TEST(TextTable, HasItsCountAndExactlyTheEntriesWithARole) {
  FreshSurvey fresh;
  EXPECT_EQ(programTextTable.count, 318u);
  int empty = 0;
  for (int n = 1; n <= kTextCount; ++n) empty += text(n)[0] == '\0' ? 1 : 0;
  // Of 318 entries this leaves 37: the 21 listed next and the 16 usage lines. A text that strays
  // into another entry upsets the count.
  EXPECT_EQ(empty, 281);
  for (int n : {2, 6, 19, 20, 23, 24, 25, 27, 28, 29, 30, 31, 32, 44, 45, 46, 47, 48, 53, 54, 55}) {
    EXPECT_NE(text(n)[0], '\0') << n;
  }
  for (int n = 297; n <= 312; ++n) {
    const std::string usage = text(n);
    // Stops here on an empty text, because back() needs at least one character.
    ASSERT_FALSE(usage.empty()) << n;
    EXPECT_EQ(usage.back(), '\n') << n;
  }
  EXPECT_STREQ(text(textid::kCdFs), "CDFS");
}

TEST(TextTable, FormatsTakeTheirArgumentsAndPutThemWhereTheListingExpects) {
  FreshSurvey fresh;
  EXPECT_EQ(conversions(text(textid::kDriveLine)), "%c%s%s%s%s");
  for (int n : {textid::kGrandTotal, textid::kLocalTotal, textid::kRemoteTotal}) {
    EXPECT_EQ(conversions(text(n)), "%s%s") << n;
  }
  // An empty result means the text holds no percent sign at all, not even a doubled one.
  for (int n : {2, 6, 23, 24, 25, 27, 30, 44, 45, 46, 47, 48, 53, 54, 55}) {
    EXPECT_EQ(conversions(text(n)), "") << n;
  }
  for (int n = 297; n <= 312; ++n) EXPECT_EQ(conversions(text(n)), "") << n;

  // Both fillers are 13 characters, the width of a size cell, so they match below only if the
  // cells start exactly at 7 and 22.
  const char* capacity = "AAAAAAAAAAAAA";
  const char* free = "BBBBBBBBBBBBB";
  const std::string line = formatted(textid::kDriveLine, 'Q', capacity, free, "FS", "VOL");
  EXPECT_EQ(line[0], '\n');
  // The DOS listing reads the drive letter back from this position to choose its highlights.
  EXPECT_EQ(line[3], 'Q');
  EXPECT_EQ(line.substr(7, 13), capacity);
  EXPECT_EQ(line.substr(22, 13), free);
  for (int n : {textid::kGrandTotal, textid::kLocalTotal, textid::kRemoteTotal}) {
    const std::string totals = formatted2(n, capacity, free);
    EXPECT_EQ(totals[0], '\n') << n;
    EXPECT_EQ(totals.substr(7, 13), capacity) << n;
    EXPECT_EQ(totals.substr(22, 13), free) << n;
  }
  // The DOS highlight of the grand total's words runs to position 76, which takes 77 characters.
  EXPECT_GE(formatted2(textid::kGrandTotal, capacity, free).size(), 77u);
  EXPECT_GE(std::strlen(text(textid::kFiller)), 79u);
  EXPECT_GE(std::strlen(text(textid::kSeparator)), 35u);
  for (int n : {textid::kSeparator, textid::kHeader, textid::kHeading, textid::kClosing}) {
    EXPECT_EQ(text(n)[0], '\n') << n;
  }
  // The DOS scale line "\n%s %s" is formatted to at least 21 characters.
  for (int unit : {textid::kUnitBytes, textid::kUnitThousands, textid::kUnitMillions}) {
    // The two 1s are the line break and the blank. The DOS listing draws this line from position
    // 20, so 21 characters are the fewest that leave something to draw.
    EXPECT_GE(1 + std::strlen(text(textid::kScaleLead)) + 1 + std::strlen(text(unit)), 21u);
  }
}

TEST(TextTable, NoTextHoldsTwoLineBreaksInARow) {
  FreshSurvey fresh;
  // A doubled break would show as an empty row in the plain listing.
  for (int n = 1; n <= kTextCount; ++n) {
    EXPECT_EQ(std::string(text(n)).find("\n\n"), std::string::npos) << n;
  }
}

// The built programs carry the texts scrambled: their plain wording is nowhere in their bytes.
TEST(TextTable, ProgramsDoNotHoldThePlainUsageLines) {
  FreshSurvey fresh;
  // On Linux this path is the running test's own binary; the other programs join the list only if
  // they can be opened.
  std::vector<std::string> files = {"/proc/self/exe"};
  for (const char* program : {"volsum", "volsum16", "volsumd"}) {
    const std::string path = std::string(VOLSUM_BIN_DIR) + "/" + program;
    if (std::ifstream(path).good()) files.push_back(path);
  }
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int n = textid::kUsageFirst; n <= textid::kUsageLast; ++n) {
      std::string usage = text(n);
      usage.pop_back();  // without its line break
      // Short texts could turn up in a binary by chance, and a bare line break is empty by now,
      // which find would report at 0.
      if (usage.size() < 12) continue;
      EXPECT_EQ(bytes.find(usage), std::string::npos) << path << " holds text " << n;
    }
  }
}

}  // namespace
