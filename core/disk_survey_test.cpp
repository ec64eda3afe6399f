/*
 * Checks the survey object's start state, the list that drive records build themselves, option
 * parsing and the usage output. Each test makes its own FreshSurvey before it touches records or
 * texts, since both depend on a live survey. The parsing and usage tests capture standard output,
 * and the parsing cases compare it with text built from the same table that the program prints
 * from.
 */
#include "core/disk_survey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support.h"

namespace {

using volsum::testing::FreshSurvey;

std::string usageText() {
  std::string all;
  for (int n = textid::kUsageFirst; n <= textid::kUsageLast; ++n) all += text(n);
  // The name field's padding is not printed before a blank.
  const std::size_t padded = all.find("VOLSUM   ");
  // Nine characters become seven, the same shortening that printUsage makes. Only the first
  // occurrence is replaced here.
  if (padded != std::string::npos) all.replace(padded, 9, "VOLSUM ");
  return all;
}

TEST(DiskSurvey, StartsEmptyWithZeroTotalsAndOptions) {
  FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  for (const BigSize* b : {&s.grandCapacity, &s.grandFree, &s.localCapacity, &s.localFree,
                           &s.remoteCapacity, &s.remoteFree}) {
    EXPECT_EQ(b->high, 0u);
    EXPECT_EQ(b->low, 0u);
  }
  EXPECT_EQ(s.head, nullptr);
  EXPECT_EQ(s.tail, nullptr);
  EXPECT_EQ(s.unitMode, 0);
  EXPECT_EQ(s.allDrives, 0);
  EXPECT_EQ(s.singleList, 0);
  EXPECT_EQ(s.remoteCount, 0);
  EXPECT_EQ(s.removableAnswer, 0);
  ASSERT_NE(s.textBuffer, nullptr);
  // The decoder used textBuffer as scratch; the table is now plain.
  EXPECT_STREQ(text(textid::kCdFs), "CDFS");
}

TEST(DriveEntry, AppendsItselfToTheListAndStartsRemovable) {
  FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  // Plain new without a delete is right here: the list owns the record as soon as it is
  // constructed.
  auto* first = new DriveEntry();
  EXPECT_EQ(s.head, first);
  EXPECT_EQ(s.tail, first);
  auto* second = new DriveEntry();
  EXPECT_EQ(s.head, first);
  EXPECT_EQ(s.tail, second);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_EQ(second->removable, 1);
  EXPECT_EQ(second->probed, 0);
  EXPECT_EQ(second->excluded, 0);
  EXPECT_EQ(second->driveType, 0);
  EXPECT_STREQ(second->fsName, "");
  EXPECT_STREQ(second->volumeText, "");
  // The OR is zero only when both words are zero.
  EXPECT_EQ(second->capacity.low | second->capacity.high, 0u);
  // The records are released by the DiskSurvey destructor (checked by the sanitizer build).
}

TEST(DriveEntry, TextFieldsAreCutAt254Characters) {
  FreshSurvey fresh;
  auto* e = new DriveEntry();
  // 300 characters exceed the 255-byte field, so the copy must stop at 254 and end with the NUL.
  const std::string longText(300, 'x');
  copyTextField(e->fsName, longText.c_str());
  EXPECT_EQ(std::string(e->fsName), std::string(254, 'x'));
}

// Arguments without the program name, then the option letters and the return value expected after
// parsing.
struct OptionCase {
  std::vector<const char*> args;
  char unitMode;
  char allDrives;
  char singleList;
  int result;
};

TEST(ParseOptions, ArgumentVectors) {
  // The cases also fix the order rules: the later of /k and /m wins, /A sets the single list too,
  // and parsing ends at a bad option. So "/x" before "/k" leaves the unit at 0, while "/k" before
  // "/?" keeps 'K'.
  const OptionCase cases[] = {
      {{}, 0, 0, 0, 0},
      {{"k"}, 0, 0, 0, 0},
      {{"-k"}, 0, 0, 0, 0},
      {{"/K"}, 'K', 0, 0, 0},
      {{"/k"}, 'K', 0, 0, 0},
      {{"/kilo"}, 'K', 0, 0, 0},
      {{"/m"}, 'M', 0, 0, 0},
      {{"/k", "/m"}, 'M', 0, 0, 0},
      {{"/m", "/k"}, 'K', 0, 0, 0},
      {{"/s"}, 0, 0, 'S', 0},
      {{"/A"}, 0, 'A', 'S', 0},
      {{"/a", "/s", "/M"}, 'M', 'A', 'S', 0},
      {{"/x", "/k"}, 0, 0, 0, 1},
      {{"/k", "/?"}, 'K', 0, 0, 1},
      {{"/"}, 0, 0, 0, 1},
      {{"/h"}, 0, 0, 0, 1},
      {{"/H", "/m"}, 0, 0, 0, 1},
      {{"/T"}, 0, 0, 0, 1},  // /T belongs to the DOS program only
  };
  for (const OptionCase& c : cases) {
    // parseOptions never resets a letter, so a shared survey would carry options from one case
    // into the next.
    FreshSurvey fresh;
    // Fills argv[0], which parseOptions skips by starting at index 1.
    std::vector<char*> argv{const_cast<char*>("volsum")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    ::testing::internal::CaptureStdout();
    const int result = fresh.survey().parseOptions(static_cast<int>(argv.size()), argv.data());
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + " ";
    EXPECT_EQ(result, c.result) << joined;
    EXPECT_EQ(fresh.survey().unitMode, c.unitMode) << joined;
    EXPECT_EQ(fresh.survey().allDrives, c.allDrives) << joined;
    EXPECT_EQ(fresh.survey().singleList, c.singleList) << joined;
    // Usage must appear in full exactly when the result is 1, and nothing may be printed
    // otherwise.
    EXPECT_EQ(out, c.result == 1 ? usageText() : "") << joined;
  }
}

TEST(PrintUsage, WritesSixteenLinesNamingTheProgram) {
  FreshSurvey fresh;
  ::testing::internal::CaptureStdout();
  fresh.survey().printUsage();
  const std::string out = ::testing::internal::GetCapturedStdout();
  int lines = 0;
  for (char c : out) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 16);
  // One blank after the name, whatever the padding of the name field.
  EXPECT_EQ(out.rfind("Usage: VOLSUM [/k | /m]", 0), 0u) << out;
  // The blanks on both sides pick out the option's own description line, since "[/k | /m]" in the
  // first line does not match. /T must be listed although this program rejects it.
  for (const char* option : {"/k", "/m", "/S", "/A", "/T"}) {
    EXPECT_NE(out.find(std::string("  ") + option + "  "), std::string::npos) << option;
  }
}

}  // namespace
