// Which half of the executable starts.
#include "platform/loader/loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using volsum::loader::asksForPlainListing;
using volsum::loader::chooseHalf;
using volsum::loader::Half;

// The settings are compared exactly, so "OS2" is refused although "os2" is accepted. Each row
// gives the setting, whether the dialog can be shown and the half expected.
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
    // A message must be there exactly when no half was chosen; error is new for each case, so
    // nothing is carried over from the row before.
    EXPECT_EQ(error.empty(), c.expected.has_value()) << error;
  }
}

TEST(ChooseHalf, NamesABadSettingWithoutItsControlCharacters) {
  std::string error;
  // The hex escape ends at '[', which is no hex digit: the value is "win", the ESC byte and "[2J".
  // Only ESC turns into '?'.
  EXPECT_EQ(chooseHalf("win\x1b[2J", true, "", &error), std::nullopt);
  EXPECT_EQ(error, "VOLSUM_SYSTEM must be os2 or dos, not \"win?[2J\"");
  EXPECT_EQ(chooseHalf("os2", false, "standard input and output are not a terminal", &error),
            std::nullopt);
  EXPECT_EQ(error,
            "VOLSUM_SYSTEM=os2, but the dialog cannot be shown: standard input and output are not "
            "a terminal");
}

// Read as the DOS program reads its options: only the letter after the / counts, words without
// a / are skipped, and nothing after an option that prints the usage lines is read.
TEST(AsksForPlainListing, ReadsTheArgumentsAsTheDosProgramDoes) {
  struct Case {
    std::vector<std::string> args;
    bool plain;
  } cases[] = {
      {{}, false},           {{"/T"}, true},
      {{"/t"}, true},        {{"/k", "/A", "/T"}, true},
      {{"/Text"}, true},     {{"T"}, false},
      {{"x", "/T"}, true},   {{"/T", "/?"}, true},
      {{"/?", "/T"}, false}, {{"/x", "/T"}, false},
      {{"/", "/T"}, false},  {{"/k", "/m", "/S", "/s", "/a"}, false},
  };
  // The loop variable is not const because data() must give writable characters for argv. The
  // pointers lead into c.args, which therefore must stay unchanged until the call is over.
  for (Case& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("volsum")};
    for (std::string& a : c.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    // The closing null is not counted: for {"/k", "/A", "/T"} argv has five elements and argc is
    // 4.
    EXPECT_EQ(asksForPlainListing(static_cast<int>(argv.size()) - 1, argv.data()), c.plain)
        << shown;
  }
}

}  // namespace
