#include "platform/pm/window_system/cell_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/pm/terminal/terminal_colors.h"

namespace volsum::pm {
namespace {

TEST(CellGrid, KeepsControlCharactersOffTheScreen) {
  CellGrid grid(8, 1);
  const char32_t unsafe[] = {0x00, 0x07, 0x1B, 0x7F, 0x85, 0x9B, 0xD800, 0x110000};
  for (int i = 0; i < 8; ++i) grid.set(i, 0, Cell{unsafe[i], {}, {}, 0});
  EXPECT_EQ(grid.rowText(0), "????????");
  grid.set(0, 0, Cell{U'é', {}, {}, 0});
  EXPECT_EQ(grid.rowText(0).substr(0, 2), "é");
}

TEST(CellGrid, IgnoresWritesOutsideAndTrimsRows) {
  CellGrid grid(3, 2);
  grid.set(-1, 0, Cell{U'x', {}, {}, 0});
  grid.set(3, 0, Cell{U'x', {}, {}, 0});
  grid.set(0, 2, Cell{U'x', {}, {}, 0});
  grid.set(1, 1, Cell{U'y', {}, {}, 0});
  EXPECT_EQ(grid.text(), "\n y\n");
}

TEST(DecodeUtf8, ReplacesInvalidBytes) {
  EXPECT_EQ(decodeUtf8("a\xc3\xa9z"), U"aéz");
  EXPECT_EQ(decodeUtf8("\xff"), std::u32string(1, 0xFFFD));
  EXPECT_EQ(decodeUtf8("\xc3"), std::u32string(1, 0xFFFD));
  EXPECT_EQ(decodeUtf8("\xed\xa0\x80"), std::u32string(3, 0xFFFD));  // a surrogate
}

TEST(TerminalColor, PicksTheNearestColourTheTerminalHas) {
  EXPECT_EQ(terminalColor(Rgb{204, 204, 204}, 0x1000000), 0xCCCCCC);
  EXPECT_EQ(terminalColor(Rgb{0, 255, 0}, 256), 46);       // cube 0,5,0
  EXPECT_EQ(terminalColor(Rgb{95, 135, 175}, 256), 67);    // cube 1,2,3 exactly
  EXPECT_EQ(terminalColor(Rgb{128, 128, 128}, 256), 244);  // grey ramp
  EXPECT_EQ(terminalColor(Rgb{0, 0, 128}, 16), 4);
  EXPECT_EQ(terminalColor(Rgb{250, 250, 250}, 16), 15);
  EXPECT_EQ(terminalColor(Rgb{250, 250, 250}, 8), 7);
  EXPECT_EQ(terminalColor(Rgb{1, 2, 3}, 0), -1);
}

TEST(TerminalColor, AnAnswerDoesNotDependOnWhatWasAskedBefore) {
  // Answers are remembered: asked again, in another order and between other palette sizes
  // (and colours that share a place in the memory), every answer stays the first one.
  std::vector<Rgb> colours;
  for (int r = 0; r < 256; r += 51) {
    for (int g = 0; g < 256; g += 37) {
      for (int b = 0; b < 256; b += 85) {
        colours.push_back(Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                              static_cast<std::uint8_t>(b)});
      }
    }
  }
  const int sizes[] = {256, 16, 8};
  std::vector<int> first;
  for (const int size : sizes) {
    for (const Rgb c : colours) first.push_back(terminalColor(c, size));
  }
  for (std::size_t i = colours.size(); i-- > 0;) {
    for (std::size_t s = 3; s-- > 0;) {
      ASSERT_EQ(terminalColor(colours[i], sizes[s]), first[s * colours.size() + i])
          << int(colours[i].r) << "," << int(colours[i].g) << "," << int(colours[i].b) << " in "
          << sizes[s];
    }
  }
  // A colour that is always the same one: the black the 8 colours have is still index 0.
  EXPECT_EQ(terminalColor(Rgb{0, 0, 0}, 256), 16);
  EXPECT_EQ(terminalColor(Rgb{0, 0, 0}, 8), 0);
  EXPECT_EQ(terminalColor(Rgb{0, 0, 0}, 256), 16);
}

TEST(TerminalColor, DrawingCharactersHaveAsciiStandIns) {
  EXPECT_EQ(asciiFallback(U'┌'), U'+');
  EXPECT_EQ(asciiFallback(U'─'), U'-');
  EXPECT_EQ(asciiFallback(U'▂'), U'.');
  EXPECT_EQ(asciiFallback(U'▃'), U':');
  EXPECT_EQ(asciiFallback(U'▅'), U'|');
  EXPECT_EQ(asciiFallback(U'▄'), U'#');  // a half block of an icon
  EXPECT_EQ(asciiFallback(U'a'), U'a');
  EXPECT_EQ(asciiFallback(U'é'), U'?');
  EXPECT_EQ(asciiFallback(U'\u2026'), U'~');  // the desktop's "… and N more"
}

}  // namespace
}  // namespace volsum::pm
