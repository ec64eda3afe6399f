// Icons drawn into cells keep their image beside the blocks, for the X device to show.

#include <gtest/gtest.h>

#include "platform/pm/painter.h"

namespace volsum::pm {
namespace {

TEST(CellImages, AnIconKeepsItsImageTheCellsUnderItAndWhatItDrew) {
  IconImage icon;
  icon.cx = 4;
  icon.cy = 4;
  icon.palette = {0xFF0000};
  // The left half opaque, the right half transparent.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) icon.pixels.push_back(x < 2 ? 0 : IconImage::kTransparent);
  }
  CellGrid grid(6, 3);
  const Cell text{U'x', Rgb{1, 2, 3}, Rgb{9, 9, 9}, 0};
  for (int col = 0; col < 6; ++col) grid.set(col, 1, text);
  // Three cells wide, one high; the clip leaves out the last.
  drawIconCells(grid, icon, CellRect{1, 1, 4, 2}, CellRect{0, 0, 3, 3});
  ASSERT_EQ(grid.images().size(), 1u);
  const CellImage& kept = grid.images()[0];
  EXPECT_EQ(kept.image, &icon);
  EXPECT_EQ(kept.col0, 1);
  EXPECT_EQ(kept.row0, 1);
  EXPECT_EQ(kept.cols, 3);
  EXPECT_EQ(kept.rows, 1);
  EXPECT_EQ(kept.shown, (std::vector<std::uint8_t>{1, 1, 0}));
  EXPECT_EQ(kept.under[0], text);
  EXPECT_EQ(kept.under[1], text);
  // What the icon left: a block where it is opaque, the text where it is not.
  EXPECT_EQ(kept.drawn[0], grid.at(1, 1));
  EXPECT_EQ(kept.drawn[0].ch, U'▀');
  EXPECT_EQ(kept.drawn[1], grid.at(2, 1));
  EXPECT_EQ(grid.at(3, 1), text);  // outside the clip: untouched
  grid.resize(6, 3);
  EXPECT_TRUE(grid.images().empty());
}

}  // namespace
}  // namespace volsum::pm
