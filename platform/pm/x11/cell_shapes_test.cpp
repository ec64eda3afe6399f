#include "platform/pm/x11/cell_shapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace volsum::pm::x11 {
namespace {

// The cell painted as a bitmap: '#' solid, digits for shades, '.' background.
std::vector<std::string> paint(char32_t ch, int w, int h, int line) {
  std::vector<std::string> rows(static_cast<std::size_t>(h),
                                std::string(static_cast<std::size_t>(w), '.'));
  for (const CellShape& s : cellShapes(ch, w, h, line)) {
    if (s.kind != CellShape::Kind::Rect) continue;
    for (int y = s.y; y < s.y + s.height; ++y) {
      for (int x = s.x; x < s.x + s.width; ++x) {
        EXPECT_TRUE(x >= 0 && y >= 0 && x < w && y < h) << "outside the cell at " << x << "," << y;
        if (x >= 0 && y >= 0 && x < w && y < h) {
          rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
              s.shade >= 4 ? '#' : static_cast<char>('0' + s.shade);
        }
      }
    }
  }
  return rows;
}

// Odd and even cell sizes: lines of neighbouring cells must meet at every size.
TEST(CellShapes, BoxLinesMeetTheirNeighboursLines) {
  const int sizes[][3] = {{8, 16, 1}, {9, 17, 1}, {7, 15, 1}, {12, 24, 2}, {13, 27, 2}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1], line = size[2];
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const auto horizontal = paint(U'─', w, h, line);
    const auto corner = paint(U'┌', w, h, line);
    const auto vertical = paint(U'│', w, h, line);
    const auto tee = paint(U'┤', w, h, line);
    // The horizontal line's row is the corner's; it runs the whole width of the cell.
    int lineRow = -1;
    for (int y = 0; y < h; ++y) {
      if (horizontal[static_cast<std::size_t>(y)] ==
          std::string(static_cast<std::size_t>(w), '#')) {
        if (lineRow < 0) lineRow = y;
      }
    }
    ASSERT_GE(lineRow, 0);
    EXPECT_EQ(corner[static_cast<std::size_t>(lineRow)].back(), '#');
    EXPECT_EQ(tee[static_cast<std::size_t>(lineRow)].front(), '#');
    // The vertical line's column reaches the top and the bottom row, in the corner too.
    const std::size_t lineCol = vertical.front().find('#');
    ASSERT_NE(lineCol, std::string::npos);
    EXPECT_EQ(vertical.back()[lineCol], '#');
    EXPECT_EQ(corner.back()[lineCol], '#');
    EXPECT_EQ(corner.front()[lineCol], '.');
    EXPECT_EQ(tee.front()[lineCol], '#');
    EXPECT_EQ(tee.back()[lineCol], '#');
  }
}

TEST(CellShapes, BlocksFillTheirPartOfTheCell) {
  struct Case {
    char32_t ch;
    int solidRows;  // from the bottom; negative: from the top
  };
  const Case cases[] = {{U'█', 16}, {U'▄', 8}, {U'▀', -8}, {U'▁', 2}, {U'▂', 4}, {U'▅', 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.ch));
    const auto cell = paint(c.ch, 8, 16, 1);
    for (int y = 0; y < 16; ++y) {
      const bool solid = c.solidRows >= 0 ? y >= 16 - c.solidRows : y < -c.solidRows;
      EXPECT_EQ(cell[static_cast<std::size_t>(y)], std::string(8, solid ? '#' : '.'))
          << "row " << y;
    }
  }
  EXPECT_EQ(paint(U'░', 8, 16, 1)[5], std::string(8, '1'));
  EXPECT_EQ(paint(U'▒', 8, 16, 1)[5], std::string(8, '2'));
}

TEST(CellShapes, ArrowsPointTheirWay) {
  const auto up = cellShapes(U'▲', 8, 16, 1);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].kind, CellShape::Kind::Triangle);
  EXPECT_LT(up[0].y2, up[0].y);  // the apex above the base
  const auto right = cellShapes(U'►', 8, 16, 1);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_GT(right[0].x2, right[0].x);
  EXPECT_TRUE(cellShapes(U'A', 8, 16, 1).empty());
  EXPECT_TRUE(cellShapes(U'≡', 8, 16, 1).empty());
}

}  // namespace
}  // namespace volsum::pm::x11
