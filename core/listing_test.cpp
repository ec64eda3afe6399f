/*
 * Checks the listing rules from the unit choice up to the whole body, comparing exact character
 * positions. Tests set up a FreshSurvey, fill its fields and drive records, and call the
 * formatters directly. Results are copied into std::string at once, since the formatters reuse
 * their buffers. Unit mode is set by hand wherever a line is formatted, so those tests do not
 * depend on chooseUnit.
 */
#include "core/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/size_calculator.h"
#include "core/test_support.h"

namespace {

using volsum::testing::FreshSurvey;
using volsum::testing::u128;

BigSize make(u128 v) {
  return BigSize(static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v));
}

// The ListingBody tests walk survey.head straight after this call, so they rely on construction
// adding the record to the survey's list; the FreshSurvey must therefore exist first.
DriveEntry* drive(char letter, char type, u128 capacity, u128 free) {
  auto* e = new DriveEntry();
  e->letter = letter;
  e->driveType = type;
  e->probed = 1;
  e->removable = 0;
  e->capacity = make(capacity);
  e->freeSpace = make(free);
  copyTextField(e->fsName, "HPFS");
  copyTextField(e->volumeText, "SYSTEM       Ser.# 1A2B:3C4D");
  return e;
}

TEST(ChooseUnit, ThresholdsAndOptions) {
  struct Case {
    u128 grand;
    char before;
    char after;
  };
  // The first four rows sit on either side of 10^10 and 10^13; the rest start with a unit already
  // set, which may rise but not fall, as in 5 bytes with 'M' staying 'M'.
  const Case cases[] = {
      {9999999999ull, 0, 'B'},
      {10000000000ull, 0, 'K'},
      {9999999999999ull, 0, 'K'},
      {10000000000000ull, 0, 'M'},
      {10000000000000ull, 'K', 'M'},
      {5, 'M', 'M'},
      {5, 'K', 'K'},
      {20000000000ull, 'M', 'M'},
  };
  for (const Case& c : cases) {
    FreshSurvey fresh;
    fresh.survey().unitMode = c.before;
    fresh.survey().grandCapacity = make(c.grand);
    chooseUnit(fresh.survey(), fresh.calc());
    EXPECT_EQ(fresh.survey().unitMode, c.after) << static_cast<unsigned long long>(c.grand);
  }
}

TEST(ChooseUnit, TheUnitOnlyRisesDuringARun) {
  FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  // One survey serves all three steps: 5,000,000,000 gives 'B', 20,000,000,000 lifts it to 'K',
  // and the return to 5,000,000,000 must not bring 'B' back.
  for (auto [grand, expected] :
       {std::pair<u128, char>{5000000000ull, 'B'}, {20000000000ull, 'K'}, {5000000000ull, 'K'}}) {
    s.grandCapacity = make(grand);
    chooseUnit(s, fresh.calc());
    EXPECT_EQ(s.unitMode, expected);
  }
}

TEST(UnitRuler, LettersStandOverTheLastDigitOfEachGroup) {
  struct Case {
    char mode;
    std::vector<std::pair<std::size_t, char>> letters;
  };
  const Case cases[] = {
      {'B', {{7, 'G'}, {11, 'M'}, {15, 'K'}, {22, 'G'}, {26, 'M'}, {30, 'K'}}},
      {'K', {{11, 'G'}, {15, 'M'}, {19, 'K'}, {26, 'G'}, {30, 'M'}, {34, 'K'}}},
      {'M', {{15, 'G'}, {19, 'M'}, {30, 'G'}, {34, 'M'}}},
  };
  for (const Case& c : cases) {
    FreshSurvey fresh;
    fresh.survey().unitMode = c.mode;
    std::string ruler = buildUnitRuler(fresh.survey());
    std::string separator = text(textid::kSeparator);
    // Equal lengths show that letters replace characters instead of being inserted, and keep the
    // indexing below in range.
    ASSERT_EQ(ruler.size(), separator.size());
    for (auto [pos, letter] : c.letters) {
      EXPECT_EQ(ruler[pos], letter) << c.mode << " " << pos;
      // Restoring the expected positions lets the final comparison catch a letter written anywhere
      // else.
      ruler[pos] = separator[pos];
    }
    EXPECT_EQ(ruler, separator) << "only the unit letters differ from the separator";
  }
}

TEST(DriveLine, LetterCellsAndFillerStandWhereTheMarksAndRulerExpectThem) {
  FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  DriveEntry* c = drive('C', 'L', 1234567890, 5);
  s.unitMode = 'B';
  const std::string line = formatDriveLine(s, fresh.calc(), *c, false);
  EXPECT_EQ(line[0], '\n');
  EXPECT_EQ(line[3], 'C');
  EXPECT_EQ(line.substr(7, 13), "1,234,567,890");
  EXPECT_EQ(line.substr(22, 13), "            5");
  EXPECT_EQ(line.size() - 1, 79u) << "filled to 79 shown characters";
  EXPECT_NE(line.find("HPFS"), std::string::npos);
  EXPECT_NE(line.find("SYSTEM       Ser.# 1A2B:3C4D"), std::string::npos);
}

TEST(DriveLine, ALongLineGetsNoFiller) {
  FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  DriveEntry* r = drive('R', 'R', 5, 5);
  // The free cell ends at 34, so 70 more characters take the line past 79 and formatDriveLine
  // skips the filler.
  const std::string name(70, 'n');
  copyTextField(r->volumeText, name.c_str());
  s.unitMode = 'B';
  const std::string line = formatDriveLine(s, fresh.calc(), *r, false);
  // Ending in the name proves both that nothing was appended and that the name was not cut.
  EXPECT_EQ(line.substr(line.size() - 70), name);
}

TEST(DriveLine, Marks) {
  struct Case {
    u128 capacity, free;
    char largestCapacity, largestFree;
    std::string at6, at7, at21, at22;  // characters expected at 6, 7, 21, 22
  };
  const Case cases[] = {
      {5000, 300, 'C', 'C', " ", ">", " ", ">"},  // both marks on one line
      {5000, 300, 'C', 'D', " ", ">", " ", " "},
      {5000, 300, 'D', 'C', " ", " ", " ", ">"},
      {5000, 300, 0, 0, " ", " ", " ", " "},
      // A ten-digit value fills its cell: the mark goes before it, the number stays whole.
      {1234567890, 1000000000, 'C', 'C', ">", "1", ">", "1"},
  };
  for (const Case& c : cases) {
    FreshSurvey fresh;
    DiskSurvey& s = fresh.survey();
    DriveEntry* e = drive('C', 'L', c.capacity, c.free);
    e->largestCapacityLetter = c.largestCapacity;
    e->largestFreeLetter = c.largestFree;
    s.unitMode = 'B';
    const std::string line = formatDriveLine(s, fresh.calc(), *e, true);
    EXPECT_EQ(line.substr(6, 1), c.at6);
    EXPECT_EQ(line.substr(7, 1), c.at7);
    EXPECT_EQ(line.substr(21, 1), c.at21);
    EXPECT_EQ(line.substr(22, 1), c.at22);
    // Formatting the same entry again rebuilds the line in the same buffer, so a mark from the
    // first call must be gone.
    const std::string unmarked = formatDriveLine(s, fresh.calc(), *e, false);
    EXPECT_EQ(unmarked.find('>'), std::string::npos);
  }
}

std::vector<ListingPiece> body(DiskSurvey& s, SizeCalculator& calc,
                               std::vector<std::string>* lines = nullptr) {
  std::vector<ListingPiece> pieces;
  walkListingBody(s, calc, true, [&](ListingPiece p, const char* line, const DriveEntry*) {
    pieces.push_back(p);
    // push_back copies the text; a kept pointer would show whatever was formatted last, as drive
    // and totals lines share textBuffer.
    if (lines != nullptr) lines->push_back(line);
  });
  return pieces;
}

TEST(ListingBody, SeparateListsHaveBothTotalsBlocksEvenWhenEmpty) {
  using P = ListingPiece;
  {
    FreshSurvey fresh;
    DiskSurvey& s = fresh.survey();
    drive('C', 'L', 5000, 10);
    drive('L', 'R', 7000, 20);
    drive('N', ' ', 7000, 20);  // neither local nor remote: only in a single list
    DriveEntry* cd = drive('E', 'L', 600000, 0);
    // allDrives is left unset, so this flag alone keeps E out of the first section, although it is
    // local and probed.
    cd->excluded = 1;
    s.unitMode = 'B';
    EXPECT_EQ(body(s, fresh.calc()),
              (std::vector<P>{P::FirstSectionDrive, P::LocalSeparatorOpen, P::LocalTotals,
                              P::LocalSeparatorClose, P::RemoteDrive, P::RemoteSeparatorOpen,
                              P::RemoteTotals, P::RemoteSeparatorClose}));
  }
  {
    // With no drive in either section, both totals blocks still appear.
    FreshSurvey fresh;
    fresh.survey().unitMode = 'B';
    EXPECT_EQ(body(fresh.survey(), fresh.calc()),
              (std::vector<P>{P::LocalSeparatorOpen, P::LocalTotals, P::LocalSeparatorClose,
                              P::RemoteSeparatorOpen, P::RemoteTotals, P::RemoteSeparatorClose}));
  }
}

TEST(ListingBody, ASingleListHoldsOnlyDriveLinesAndCdDrivesOnlyWithA) {
  FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  drive('C', 'L', 5000, 10);
  DriveEntry* cd = drive('E', 'L', 600000, 0);
  cd->excluded = 1;
  drive('N', ' ', 7000, 20);
  DriveEntry* unprobed = drive('F', 'L', 1, 1);
  unprobed->probed = 0;
  s.unitMode = 'B';
  // 'S' drops the type condition, which lets N in, and ends the walk before the totals.
  s.singleList = 'S';
  std::vector<std::string> lines;
  EXPECT_EQ(body(s, fresh.calc(), &lines).size(), 2u);
  EXPECT_EQ(lines[0][3], 'C');
  EXPECT_EQ(lines[1][3], 'N');
  // 'A' admits the excluded E between C and N; F stays out, because probed is required whatever
  // the options.
  s.allDrives = 'A';
  // body appends, so the two earlier lines have to go first.
  lines.clear();
  body(s, fresh.calc(), &lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1][3], 'E');
}

TEST(TotalsLine, CellsStandAtTheDriveLinePositions) {
  FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  s.unitMode = 'K';
  for (int entry : {textid::kLocalTotal, textid::kRemoteTotal, textid::kGrandTotal}) {
    const std::string line =
        formatTotalsLine(s, fresh.calc(), entry, make(123456789012ull), make(0));
    // Unit 'K' drops the last three digits of 123,456,789,012, leaving eleven characters and two
    // blanks in the cell.
    EXPECT_EQ(line.substr(7, 13), "  123,456,789") << entry;
    EXPECT_EQ(line.substr(22, 13), "      Unknown") << entry;
  }
}

}  // namespace
