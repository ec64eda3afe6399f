/*
 * Checks the path from outside text to screen cells: safeGlyphs on its own, the PC-to-terminal
 * colour mapping, and a console that draws into memory. The screen tests write through writeText,
 * which converts code page 850 to UTF-8 or ASCII, splits it into glyphs and draws runs, and then
 * read back cells, rows, cursor and scroll count. Each test builds its own screen, so no cursor or
 * colour state passes between them.
 */
#include "platform/dos/text_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/memory_screen.h"
#include "platform/dos/pc_colour_map.h"

namespace volsum::dos {
namespace {

// Drops the glyph boundaries, so callers compare the glyph count separately.
std::string joined(const std::vector<Glyph>& glyphs) {
  std::string s;
  for (const Glyph& g : glyphs) s += g;
  return s;
}

TEST(SafeGlyphs, ControlsAndBrokenUtf8BecomeQuestionMarks) {
  struct Case {
    std::string in;
    std::string out;
    std::size_t glyphs;
  };
  // The count catches what the joined text hides: an é split into two glyphs would still join to
  // the same bytes. A malformed sequence gives up one byte at a time, so the surrogate ED A0 80
  // yields three '?', while the well-formed C1 control C2 9B is consumed whole as one.
  const Case cases[] = {
      {"LABEL %s%n", "LABEL %s%n", 10},
      {"a\x1b[31mb", "a?[31mb", 7},
      {"\x07\x08\t\r\x7f", "?????", 5},
      {"line\nnext", "line\nnext", 9},
      {"caf\xc3\xa9", "caf\xc3\xa9", 4},  // é stays one glyph
      {"\xc2\x9b"
       "2J",
       "?2J", 3},  // C1 CSI in UTF-8
      {"\x9b"
       "2J",
       "?2J", 3},                                   // a bare C1 byte
      {"\xc0\xaf", "??", 2},                        // overlong
      {"\xed\xa0\x80", "???", 3},                   // surrogate
      {"\xe2\x82", "??", 2},                        // cut short
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", 1},  // U+1F600
  };
  for (const Case& c : cases) {
    const std::vector<Glyph> g = safeGlyphs(c.in);
    EXPECT_EQ(joined(g), c.out) << c.in;
    EXPECT_EQ(g.size(), c.glyphs) << c.in;
  }
}

// The expected values match swapping the red and blue bits: PC 6 (110) becomes 3 (011). The bright
// bit is reported separately, so 14 = 8 + 6 also maps to 3.
TEST(TerminalColours, PcOrderMapsToTheTerminalOrder) {
  EXPECT_EQ(terminalColourOf(0), 0);
  EXPECT_EQ(terminalColourOf(1), 4);   // blue
  EXPECT_EQ(terminalColourOf(4), 1);   // red
  EXPECT_EQ(terminalColourOf(6), 3);   // brown
  EXPECT_EQ(terminalColourOf(7), 7);   // light grey
  EXPECT_EQ(terminalColourOf(14), 3);  // yellow: bright brown
  EXPECT_TRUE(isBrightColour(14));
  EXPECT_TRUE(isBrightColour(15));
  EXPECT_FALSE(isBrightColour(7));
}

TEST(MemoryScreen, WritesInColourAtTheCursor) {
  MemoryScreen s(25, 80);
  EXPECT_EQ(s.rows(), 25);
  EXPECT_EQ(s.getTextColour(), 7);
  EXPECT_EQ(s.getBackColour(), 0);
  s.setTextPosition(3, 5);
  s.setTextColour(14);
  s.setBackColour(1);
  s.writeText("ab");
  EXPECT_EQ(s.cell(3, 5).glyph, "a");
  EXPECT_EQ(s.cell(3, 6).textColour, 14);
  EXPECT_EQ(s.cell(3, 6).backColour, 1);
  EXPECT_EQ(s.cell(3, 7).glyph, " ");
  EXPECT_EQ(s.getTextPosition().row, 3);
  EXPECT_EQ(s.getTextPosition().column, 7);
  s.setTextPosition(0, -4);  // below 1 counts as 1
  EXPECT_EQ(s.getTextPosition().row, 1);
  EXPECT_EQ(s.getTextPosition().column, 1);
  // 9 & 7 = 1.
  s.setBackColour(9);  // backgrounds are 0 … 7
  EXPECT_EQ(s.getBackColour(), 1);
}

TEST(MemoryScreen, LineBreakScrollsAtTheBottomAndTheRightEdgeClips) {
  // Starting on row 2 of 3 lets the first line break move down without scrolling.
  MemoryScreen s(3, 10, {2, 1});
  s.writeText("one\ntwo");
  EXPECT_EQ(s.rowText(2), "one       ");
  EXPECT_EQ(s.rowText(3), "two       ");
  EXPECT_EQ(s.scrolls(), 0);
  s.writeText("\nthree");  // a line break on the bottom row scrolls
  EXPECT_EQ(s.scrolls(), 1);
  EXPECT_EQ(s.rowText(1), "one       ");
  EXPECT_EQ(s.rowText(3), "three     ");
  s.setTextPosition(3, 6);
  // Columns 6 to 10 take "12345"; the cursor then stands past the edge and "XYZ" is dropped.
  s.writeText("12345XYZ");  // past the last column nothing is shown and nothing scrolls
  EXPECT_EQ(s.scrolls(), 1);
  EXPECT_EQ(s.rowText(3), "three12345");
  EXPECT_EQ(s.rowText(2), "two       ");
  // Internally the column is now 11, which reads back as 10.
  EXPECT_EQ(s.getTextPosition().column, 10);
  // The one line scrolled off was row 1, never written and therefore blank.
  ASSERT_EQ(s.scrollback().size(), 1u);
  EXPECT_EQ(s.scrollback()[0], std::string(10, ' '));
  s.scrollTextWindow(1);
  EXPECT_EQ(s.rowText(3), std::string(10, ' '));
  EXPECT_EQ(s.rowText(2), "three12345");
}

TEST(MemoryScreen, ControlCharactersNeverReachTheCells) {
  MemoryScreen s(5, 20);
  // ESC and BEL turn into '?', and the rest of the escape sequence stays as ordinary text.
  s.writeText("A\x1b[2JB\x07");
  EXPECT_EQ(s.rowText(1), "A?[2JB?             ");
}

// The program's text is code page 850: one byte, one character, one cell.
TEST(MemoryScreen, CodePageTextTakesOneCellACharacter) {
  struct Case {
    std::string cp850;
    bool ascii;
    std::vector<std::string> cells;
  };
  const Case cases[] = {
      {"\x9a"
       "b\x82r",
       false,
       {"\xc3\x9c", "b", "\xc3\xa9", "r"}},  // Übér
      {"\x9a"
       "b\x82r",
       true,
       {"?", "b", "?", "r"}},                                                     // no UTF-8: ASCII
      {"\xc9\xcd\xbb", false, {"\xe2\x95\x94", "\xe2\x95\x90", "\xe2\x95\x97"}},  // ╔═╗
      {"a\x1b"
       "b",
       false,
       {"a", "?", "b"}},
  };
  for (const Case& c : cases) {
    MemoryScreen s(2, 10);
    s.showAsAscii(c.ascii);
    // The trailing bar must land in the cell right after the expected ones, which shows that no
    // character took two cells.
    s.writeText(c.cp850 + "|");
    for (std::size_t k = 0; k < c.cells.size(); ++k) {
      EXPECT_EQ(s.cell(1, static_cast<int>(k) + 1).glyph, c.cells[k]) << k;
    }
    EXPECT_EQ(s.cell(1, static_cast<int>(c.cells.size()) + 1).glyph, "|") << "one cell each";
  }
}

}  // namespace
}  // namespace volsum::dos
