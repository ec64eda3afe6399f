#pragma once
// The drawing characters of the cell grid as shapes in a cell of pixels: box lines that meet
// their neighbours' lines, blocks and shades that fill exactly their part of the cell, and
// the scroll arrows as triangles, so that frames and bars join without gaps at any font size.

#include <vector>

namespace volsum::pm::x11 {

/// One filled shape in cell pixels (0, 0 the top left). A rectangle with `shade` 4 is solid
/// foreground; 1 to 3 mix a quarter, half or three quarters of the foreground into the
/// background. A triangle is the three points (x, y), (x1, y1), (x2, y2), solid.
struct CellShape {
  enum class Kind { Rect, Triangle } kind = Kind::Rect;
  int x = 0, y = 0, width = 0, height = 0;
  int shade = 4;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

/// The shapes that draw `ch` in a cell of width x height pixels, with lines `line` pixels
/// thick; empty for characters drawn from the font.
std::vector<CellShape> cellShapes(char32_t ch, int width, int height, int line);

}  // namespace volsum::pm::x11
