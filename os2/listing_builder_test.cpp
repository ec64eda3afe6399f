// The dialog's listing: what the headers, the list box and the grand-total line hold after
// start-up, and golden screens of the whole dialog.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/disk_survey.h"
#include "os2/dialog_ids.h"
#include "os2/program_test_support.h"
#include "platform/pm/window_system/pm.h"
#include "texts/program_texts.h"

namespace {

using volsum::os2::testing::expectGolden;
using volsum::os2::testing::ProgramTest;
using volsum::os2::testing::useMachine;

struct Listing {
  std::string header, ruler, grandTotal;
  std::vector<std::string> items;
};

std::string itemText(HWND dialog, USHORT id) {
  char buffer[512] = {};
  WinQueryDlgItemText(dialog, id, sizeof buffer, buffer);
  return buffer;
}

Listing readListing() {
  Listing l;
  const HWND dialog = theDiskSurvey->dialogWindow;
  l.header = itemText(dialog, volsum::os2::kHeaderLine);
  l.ruler = itemText(dialog, volsum::os2::kRulerLine);
  l.grandTotal = itemText(dialog, volsum::os2::kGrandTotalLine);
  const HWND list = WinWindowFromID(dialog, volsum::os2::kListBox);
  const auto count = SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  for (USHORT i = 0; i < count; ++i) {
    char buffer[512] = {};
    WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof buffer), MPFROMP(buffer));
    l.items.emplace_back(buffer);
  }
  return l;
}

class ListingBuilder : public ProgramTest {
 protected:
  Listing listingOf(const std::string& machine, std::vector<std::string> args = {}) {
    useMachine(machine);
    start();
    Listing listing;
    then([&] { listing = readListing(); });
    keys("\x1bq");
    run(std::move(args));
    return listing;
  }
};

TEST_F(ListingBuilder, SeparateListsCloseBothTotalsBlocks) {
  const Listing l = listingOf("tests/machines/survey-office.toml");
  const std::string separator = text(textid::kSeparator) + 1;
  EXPECT_EQ(l.header, std::string(text(textid::kHeader) + 1));
  // C: and D: local; the CD is not listed without /A; L: remote.
  ASSERT_EQ(l.items.size(), 9u);
  EXPECT_EQ(l.items[0].substr(2, 2), "C:");
  EXPECT_EQ(l.items[1].substr(2, 2), "D:");
  EXPECT_EQ(l.items[2], separator);
  EXPECT_EQ(l.items[4], separator);
  EXPECT_EQ(l.items[5].substr(2, 2), "L:");
  EXPECT_EQ(l.items[6], separator);
  EXPECT_EQ(l.items[8], separator);  // the remote block is closed too
  for (const std::string& item : l.items) EXPECT_GE(item.size(), 35u) << item;
}

TEST_F(ListingBuilder, GrandTotalLineSaysTheSameWithItsBlankedPositions) {
  const Listing l = listingOf("tests/machines/survey-office.toml");
  // Shown from the second character: positions 37-46 of the line are 36-45 here.
  ASSERT_GE(l.grandTotal.size(), 46u);
  EXPECT_EQ(l.grandTotal.substr(36, 10), std::string(10, ' '));
  // The dialog blanks them, the console does not: the words behind the two cells (from
  // position 35) are the text's own in the dialog too, and they say what the total leaves out.
  const std::string format = text(textid::kGrandTotal);
  const std::size_t second = format.find("%s", format.find("%s") + 2);
  ASSERT_NE(second, std::string::npos);
  const std::string words = format.substr(second + 2);
  EXPECT_EQ(l.grandTotal.substr(34), words);
  EXPECT_NE(words.find("CDs and removables not counted"), std::string::npos) << words;
}

TEST_F(ListingBuilder, RulerCarriesTheUnitLetters) {
  struct Case {
    std::vector<std::string> args;
    std::size_t g, m;  // shown positions of the capacity column's letters
  } cases[] = {{{}, 6, 10}, {{"/k"}, 10, 14}, {{"/m"}, 14, 18}};
  for (const Case& c : cases) {
    const Listing l = listingOf("tests/machines/survey-office.toml", c.args);
    ASSERT_GT(l.ruler.size(), c.m);
    EXPECT_EQ(l.ruler[c.g], 'G') << l.ruler;
    EXPECT_EQ(l.ruler[c.m], 'M') << l.ruler;
  }
}

TEST_F(ListingBuilder, SingleListHoldsOnlyDriveLines) {
  const Listing single = listingOf("tests/machines/survey-office.toml", {"/S"});
  ASSERT_EQ(single.items.size(), 3u);  // C: D: L:
  const Listing all = listingOf("tests/machines/survey-office.toml", {"/A"});
  ASSERT_EQ(all.items.size(), 4u);  // and the CD
  EXPECT_EQ(all.items[2].substr(2, 2), "E:");
}

TEST_F(ListingBuilder, LargestAndFreestLocalDrivesAreMarked) {
  const Listing l = listingOf("tests/machines/survey-office.toml");
  // In this machine D: is both: '>' before its capacity and before its free space (one place
  // further left for a ten-digit value).
  std::string markedLetters;
  for (const std::string& item : l.items) {
    const auto marks = std::count(item.begin(), item.begin() + 35, '>');
    if (marks > 0) markedLetters += item.substr(2, 2) + std::to_string(marks);
  }
  EXPECT_EQ(markedLetters, "D:2");
}

class GoldenScreen : public ProgramTest,
                     public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

// At 80 columns and at 60, where the dialog is fitted at its coarsest: the buttons keep their
// whole labels and the gauge shows every second scale text rather than running them together.
TEST_F(ProgramTest, GoldenScreensOfTheMainAndTheHelpDialogOnSmallTerminals) {
  for (const int cols : {80, 60}) {
    SCOPED_TRACE(cols);
    const std::string size = std::to_string(cols) + "x24";
    useMachine("examples/office.toml");
    start(cols, 24);
    std::string main, help;
    then([&] { main = screen(); });
    keys("\x1bOP");  // F1
    then([&] { help = screen(); });
    keys("\x1b\x1bq");
    run();
    expectGolden("main-office-" + size, main);
    expectGolden("help-" + size, help);
  }
}

// Where the dialog is narrower than the listing: the keys scroll the list and the lines over
// and under it together, and back again.
TEST_F(ProgramTest, CtrlArrowsScrollTheListWithItsTitlesRulerAndTotal) {
  for (const int cols : {60, 80}) {
    expectScrollingSideways(cols, "main-office-" + std::to_string(cols) + "x24-scrolled");
  }
}

TEST_P(GoldenScreen, MainDialog) {
  useMachine(GetParam().first);
  start(132, 43);
  std::string shown;
  then([&] { shown = screen(); });
  keys("\x1bq");
  run();
  expectGolden(GetParam().second, shown);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, GoldenScreen,
    ::testing::Values(std::make_pair("examples/office.toml", "main-office-132x43"),
                      std::make_pair("examples/big-server.toml", "main-big-server-132x43"),
                      std::make_pair("examples/troubled.toml", "main-troubled-132x43")),
    [](const auto& param) {
      std::string name = param.param.second;
      for (char& c : name) c = (c == '-') ? '_' : c;
      return name;
    });

}  // namespace
