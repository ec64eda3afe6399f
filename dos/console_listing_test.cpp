#include "dos/console_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/disk_survey.h"
#include "core/size_calculator.h"
#include "core/test_support.h"
#include "dos/dos_probes.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/memory_screen.h"
#include "platform/dos/process_console.h"
#include "platform/dos/process_dos.h"
#include "platform/machine/fake_machine.h"
#include "texts/program_texts.h"

namespace {

using volsum::dos::DosServices;
using volsum::dos::MemoryScreen;
using volsum::machine::Drive;
using volsum::machine::testing::FakeMachine;

// Surveys a fake machine and prints the listing on a memory screen.
class ConsoleListingTest : public ::testing::Test {
 protected:
  ConsoleListingTest() : dos(machine) {
    volsum::dos::setProcessDos(&dos);
    longNameApi = 0;
    // C: the largest, D: the freest, N: a network drive.
    Drive& c = machine.addLocal('C', {512, 8, 60000, 1000});
    c.overrides.label = "SYSTEM";
    c.label = "SYSTEM";
    c.serial = 0x1A2B3C4D;
    c.overrides.fsType = "FAT16";
    Drive& d = machine.addLocal('D', {512, 8, 30000, 20000});
    d.overrides.label = "100%S%N";
    d.overrides.fsType = "FAT16";
    Drive& n = machine.addLocal('N', {512, 8, 10000, 5000});
    n.overrides.remote = true;
    n.overrides.mediaForms = volsum::machine::MediaForms::Neither;
    n.overrides.redirect = "\\\\SERVER\\SHARE";
  }
  ~ConsoleListingTest() override {
    volsum::dos::setProcessConsole(nullptr);
    volsum::dos::setProcessDos(nullptr);
  }

  void print(MemoryScreen* screen) {
    volsum::dos::setProcessConsole(screen);
    DiskSurvey& s = fresh.survey();
    s.plainOutput = screen == nullptr ? 1 : 0;
    detectLongNameApi();
    s.surveyDrives();
    fresh.calc().computeTotals();
    s.printListing();
  }

  // Row of the screen whose text contains needle; 0 when none.
  static int rowWith(const MemoryScreen& screen, const std::string& needle) {
    for (int r = 1; r <= screen.rows(); ++r) {
      if (screen.rowText(r).find(needle) != std::string::npos) return r;
    }
    return 0;
  }
  // The colours of columns first … last of a row, each "fg/bg" joined by blanks, run-length.
  static std::string colours(const MemoryScreen& screen, int row, int first, int last) {
    std::string out;
    std::string previous;
    for (int col = first; col <= last; ++col) {
      const auto& cell = screen.cell(row, col);
      const std::string now =
          std::to_string(cell.textColour) + "/" + std::to_string(cell.backColour);
      if (now != previous) out += (out.empty() ? "" : " ") + std::to_string(col) + ":" + now;
      previous = now;
    }
    return out;
  }

  volsum::testing::FreshSurvey fresh;
  FakeMachine machine;
  DosServices dos;
};

TEST_F(ConsoleListingTest, PiecesPositionsAndColours) {
  MemoryScreen screen(25, 80, {3, 1});
  print(&screen);

  // The scale line shows from its position 20 on, from column 21 of the start row, 15 on 0.
  const std::string scale =
      std::string("\n") + text(textid::kScaleLead) + " " + text(textid::kUnitBytes);
  EXPECT_EQ(screen.rowText(3).substr(0, 20), std::string(20, ' '));
  EXPECT_EQ(screen.rowText(3).substr(20, scale.size() - 20), scale.substr(20));
  EXPECT_EQ(colours(screen, 3, 21, static_cast<int>(scale.size())), "21:15/0");
  const std::string heading = text(textid::kHeading) + 1;
  EXPECT_EQ(screen.rowText(4).substr(0, heading.size()), heading);
  EXPECT_EQ(screen.rowText(5).rfind(text(textid::kHeader) + 1, 0), 0u);
  EXPECT_EQ(colours(screen, 4, 1, static_cast<int>(heading.size()) + 1),
            "1:7/1 " + std::to_string(heading.size() + 1) + ":7/0");

  // C: the largest capacity: letter and capacity cell yellow, free number white.
  const int c = rowWith(screen, "  C:  ");
  ASSERT_EQ(c, 7);
  EXPECT_EQ(screen.rowText(c).find('>'), std::string::npos) << "colour output has no marks";
  EXPECT_EQ(colours(screen, c, 1, 40), "1:7/1 3:14/1 5:7/1 7:14/1 21:7/1 22:15/1 28:7/1");
  // D: the most free space: letter and free cell yellow, capacity number white.
  const int d = rowWith(screen, "  D:  ");
  ASSERT_EQ(d, 8);
  EXPECT_EQ(colours(screen, d, 1, 40), "1:7/1 3:14/1 5:7/1 7:15/1 13:7/1 22:14/1 36:7/1");
  EXPECT_NE(screen.rowText(d).find("100%S%N"), std::string::npos);

  // Local totals block, the remote drive, remote totals, then the grand block.
  const int localTotals = rowWith(screen, std::string(text(textid::kLocalTotal) + 1, 5));
  EXPECT_EQ(localTotals, 10);
  EXPECT_EQ(colours(screen, localTotals, 1, 30), "1:7/1 7:15/1 13:7/1 22:15/1 28:7/1");
  const int n = rowWith(screen, "  N:  ");
  EXPECT_EQ(n, 12);
  EXPECT_EQ(colours(screen, n, 1, 30), "1:7/1 7:15/1 13:7/1 22:15/1 28:7/1");
  const int remoteTotals = rowWith(screen, std::string(text(textid::kRemoteTotal) + 1, 6));
  EXPECT_EQ(remoteTotals, 14);
  EXPECT_EQ(screen.rowText(15).rfind(text(textid::kSeparator) + 1, 0), 0u)
      << "no separator of its own after the remote totals";
  const int grand = rowWith(screen, std::string(text(textid::kGrandTotal) + 1, 5));
  EXPECT_EQ(grand, 16);
  // Yellow from position 40 up to the line's last character (76), no further.
  EXPECT_EQ(colours(screen, grand, 1, 79), "1:7/1 7:15/1 13:7/1 22:15/1 28:7/1 40:14/1 77:7/0");
  EXPECT_EQ(screen.rowText(grand).find_last_not_of(' '), 75u);
  EXPECT_EQ(screen.rowText(17).rfind(std::string(text(textid::kClosing) + 1, 10), 0), 0u);
  // The cursor ends in column 1 of the row right below the listing, in the colours found at
  // the start.
  EXPECT_EQ(screen.getTextPosition().column, 1);
  EXPECT_EQ(screen.getTextPosition().row, 18);
  EXPECT_EQ(screen.rowText(18), std::string(80, ' '));
  EXPECT_EQ(screen.getTextColour(), 7);
  EXPECT_EQ(screen.getBackColour(), 0);
  EXPECT_EQ(screen.scrolls(), 0);
}

TEST_F(ConsoleListingTest, StartedOnTheLastRowEveryLineScrolls) {
  MemoryScreen screen(25, 80, {25, 1});
  print(&screen);
  // Everything scrolled through the bottom row, in order; the scale line came first.
  std::vector<std::string> all = screen.scrollback();
  for (int r = 1; r <= 25; ++r) all.push_back(screen.rowText(r));
  std::size_t k = 0;
  while (k < all.size() && all[k].find(text(textid::kUnitBytes)) == std::string::npos) ++k;
  ASSERT_LT(k + 5, all.size());
  EXPECT_EQ(k, 24u) << "the 24 rows above the cursor went first";
  EXPECT_EQ(all[k].substr(0, 20), std::string(20, ' '));
  EXPECT_EQ(all[k + 1].rfind(text(textid::kHeading) + 1, 0), 0u);
  EXPECT_NE(all[k + 4].find("  C:  "), std::string::npos);
  EXPECT_NE(all[k + 5].find("  D:  "), std::string::npos);
  EXPECT_EQ(screen.getTextPosition().row, 25);
  EXPECT_EQ(screen.rowText(25), std::string(80, ' '));
  // One scroll past the closing line, not two: it stands right above the cursor.
  EXPECT_EQ(screen.rowText(24).rfind(std::string(text(textid::kClosing) + 1, 10), 0), 0u);
}

TEST_F(ConsoleListingTest, ANarrowScreenShowsTheLeftPartOfEachRowInItsColours) {
  MemoryScreen wide(25, 80, {1, 1});
  print(&wide);
  MemoryScreen narrow(25, 30, {1, 1});
  print(&narrow);  // the same drives surveyed once more
  // Highlights that start beyond column 30 (the grand line's words from 40) draw nothing.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(narrow.rowText(row), wide.rowText(row).substr(0, 30)) << row;
    EXPECT_EQ(colours(narrow, row, 1, 30), colours(wide, row, 1, 30)) << row;
  }
}

TEST_F(ConsoleListingTest, PlainOutputHasMarksAndNoColour) {
  ::testing::internal::CaptureStdout();
  print(nullptr);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find('\033'), std::string::npos);
  const std::size_t c = out.find("\n  C:  ");
  ASSERT_NE(c, std::string::npos);
  EXPECT_EQ(out[c + 7], '>');
  EXPECT_NE(out[c + 22], '>');
  const std::size_t d = out.find("\n  D:  ");
  EXPECT_EQ(out[d + 22], '>');
  EXPECT_NE(out.find("100%S%N"), std::string::npos);
  EXPECT_EQ(out.rfind(std::string("\n") + text(textid::kScaleLead), 0), 0u);
}

TEST_F(ConsoleListingTest, OneDriveBothLargestGetsBothHighlights) {
  machine.drives.erase('D');
  machine.drives.erase('N');
  MemoryScreen screen;
  print(&screen);
  const int c = rowWith(screen, "  C:  ");
  ASSERT_NE(c, 0);
  EXPECT_EQ(colours(screen, c, 1, 40), "1:7/1 3:14/1 5:7/1 7:14/1 21:7/1 22:14/1 36:7/1");
  // No remote drive: one list, no local or remote block.
  EXPECT_EQ(rowWith(screen, std::string(text(textid::kLocalTotal) + 1, 5)), 0);
  EXPECT_NE(rowWith(screen, std::string(text(textid::kGrandTotal) + 1, 5)), 0);
}

TEST(WriteLine, SegmentsAreCutAtTheEndOfTheText) {
  volsum::testing::FreshSurvey fresh;
  MemoryScreen screen(5, 20, {1, 1});
  volsum::dos::setProcessConsole(&screen);
  DiskSurvey& s = fresh.survey();
  s.colourOutput = 1;
  s.plainOutput = 0;
  s.savedTextColour = 7;
  s.savedBackColour = 0;
  LineRequest r;
  r.text = "abc";
  r.mode = 1;
  r.start = 1;
  r.length = 50;
  r.segmentTextColour = 14;
  writeLine(s, r);
  EXPECT_EQ(screen.rowText(2), "abc                 ");
  EXPECT_EQ(screen.cell(2, 1).textColour, 7);
  EXPECT_EQ(screen.cell(2, 2).textColour, 14);
  EXPECT_EQ(screen.cell(2, 3).textColour, 14);
  EXPECT_EQ(screen.cell(2, 4).backColour, 0);
  r.start = 9;  // beyond the text: nothing
  r.mode = 2;
  r.rowStep = 0;
  writeLine(s, r);
  EXPECT_EQ(screen.rowText(2), "abc                 ");
  volsum::dos::setProcessConsole(nullptr);
}

}  // namespace
