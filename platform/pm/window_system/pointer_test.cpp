// Pointers: the image of a bitmap array that fits the device is the one loaded, and an icon
// drawn into character cells.

#include <gtest/gtest.h>

#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/system.h"
#include "platform/pm/window_system/test_dialogs.h"

namespace volsum::pm::testing {
namespace {

IconImage image(USHORT size, USHORT displayCx, USHORT displayCy, std::uint32_t color) {
  IconImage i;
  i.cx = i.cy = size;
  i.displayCx = displayCx;
  i.displayCy = displayCy;
  i.palette = {color};
  i.pixels.assign(static_cast<std::size_t>(size) * size, 0);
  return i;
}

class PointerTest : public PmTest,
                    public ::testing::WithParamInterface<std::tuple<int, int, std::uint32_t>> {};

TEST_P(PointerTest, PicksTheImageForTheDisplay) {
  auto [cols, rows, expected] = GetParam();
  // Any display, a 1024 x 768 display, a 640 x 350 display (the order of the resource).
  resources.pointers[256].images = {image(32, 0, 0, 0x111111), image(40, 1024, 768, 0x222222),
                                    image(32, 640, 350, 0x333333)};
  start(cols, rows);
  HPOINTER hptr = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 256);
  ASSERT_NE(hptr, 0u);
  const IconImage* loaded = currentSystem()->shell().pointer(hptr);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->palette[0], expected) << cols << " x " << rows << " cells";
  EXPECT_TRUE(WinDestroyPointer(hptr));
}

// Cells are 8 x 16 pixels: 60 x 20 cells is 480 x 320, 80 x 25 is 640 x 400, 160 x 50 is
// 1280 x 800 pixels.
INSTANTIATE_TEST_SUITE_P(Displays, PointerTest,
                         ::testing::Values(std::make_tuple(60, 20, 0x111111u),
                                           std::make_tuple(80, 25, 0x333333u),
                                           std::make_tuple(160, 50, 0x222222u)));

class BrokenPointerTest : public PmTest {};

TEST_F(BrokenPointerTest, ImagesWithTheWrongNumberOfPixelsAreNotUsed) {
  IconImage broken = image(32, 640, 350, 0x444444);
  broken.pixels.resize(10);
  resources.pointers[256].images = {broken, image(16, 0, 0, 0x555555)};
  resources.pointers[257].images = {broken};
  start(80, 25);
  HPOINTER hptr = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 256);
  ASSERT_NE(hptr, 0u);
  EXPECT_EQ(currentSystem()->shell().pointer(hptr)->palette[0], 0x555555u);
  EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 257), 0u);
  EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 1, 256), 0u);  // no other modules
}

// Each cell shows the icon's upper and lower half as a block where it is opaque, keeps what was
// there where it is transparent, and the clip bounds it.
TEST(IconCells, AnIconDrawsBlocksWhereItIsOpaqueAndNothingOutsideItsClip) {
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
  EXPECT_EQ(grid.at(1, 1), (Cell{U'▀', Rgb{255, 0, 0}, Rgb{255, 0, 0}, 0}));
  EXPECT_EQ(grid.at(2, 1), text);  // transparent there
  EXPECT_EQ(grid.at(3, 1), text);  // outside the clip: untouched
}

}  // namespace
}  // namespace volsum::pm::testing
