/*
 * Turns one drawing character into filled rectangles or a triangle, in pixels of its own cell.
 * Line characters are looked up first as a set of arms, then the run of lower blocks is computed
 * from its code points, then the other blocks, the shades and the arrows are picked one by one. A
 * character that none of these steps knows gives an empty vector. The result depends on the
 * arguments alone, so cells of one size place their lines alike.
 */
#include "platform/pm/x11/cell_shapes.h"

namespace volsum::pm::x11 {
namespace {

CellShape rect(int x, int y, int width, int height, int shade = 4) {
  CellShape s;
  s.x = x;
  s.y = y;
  s.width = width;
  s.height = height;
  s.shade = shade;
  return s;
}

CellShape triangle(int x0, int y0, int x1, int y1, int x2, int y2) {
  CellShape s;
  s.kind = CellShape::Kind::Triangle;
  s.x = x0;
  s.y = y0;
  s.x1 = x1;
  s.y1 = y1;
  s.x2 = x2;
  s.y2 = y2;
  return s;
}

// Box lines by the arms they have: left, right, up, down from the cell's centre.
struct Arms {
  bool left, right, up, down;
};

bool boxArms(char32_t ch, Arms& arms) {
  switch (ch) {
    case U'─':
      arms = {true, true, false, false};
      return true;
    case U'│':
      arms = {false, false, true, true};
      return true;
    case U'┌':
      arms = {false, true, false, true};
      return true;
    case U'┐':
      arms = {true, false, false, true};
      return true;
    case U'└':
      arms = {false, true, true, false};
      return true;
    case U'┘':
      arms = {true, false, true, false};
      return true;
    case U'├':
      arms = {false, true, true, true};
      return true;
    case U'┤':
      arms = {true, false, true, true};
      return true;
    case U'┬':
      arms = {true, true, false, true};
      return true;
    case U'┴':
      arms = {true, true, true, false};
      return true;
    case U'┼':
      arms = {true, true, true, true};
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<CellShape> cellShapes(char32_t ch, int w, int h, int line) {
  std::vector<CellShape> shapes;
  Arms arms{};
  if (boxArms(ch, arms)) {
    // The line's top left sits at the centre less half its thickness, the same in every
    // cell, so that arms of neighbouring cells meet.
    const int cx = (w - line) / 2;
    // With w = 9, h = 17 and line = 1, cx is 4 and cy is 8: the left arm covers columns 0 to 4 and
    // the right arm 4 to 8. Every arm includes the centre square, so a corner has no notch.
    const int cy = (h - line) / 2;
    if (arms.left) shapes.push_back(rect(0, cy, cx + line, line));
    if (arms.right) shapes.push_back(rect(cx, cy, w - cx, line));
    if (arms.up) shapes.push_back(rect(cx, 0, line, cy + line));
    if (arms.down) shapes.push_back(rect(cx, cy, line, h - cy));
    return shapes;
  }
  if (ch >= U'▁' && ch <= U'█') {
    // Lower eighths up to the full block.
    const int eighths = static_cast<int>(ch - U'▁') + 1;
    // Adding 4 rounds to the nearest row: ▄ in a cell 17 high gives (17 * 4 + 4) / 8 = 9 rows,
    // from row 8 down. The full block comes to exactly h.
    const int height = (h * eighths + 4) / 8;
    shapes.push_back(rect(0, h - height, w, height));
    return shapes;
  }
  switch (ch) {
    case U'▀':
      shapes.push_back(rect(0, 0, w, h / 2));
      break;
    case U'▌':
      shapes.push_back(rect(0, 0, w / 2, h));
      break;
    case U'▐':
      // The right half takes the odd column: at w = 9, ▌ covers columns 0 to 3 and ▐ columns 4 to
      // 8.
      shapes.push_back(rect(w / 2, 0, w - w / 2, h));
      break;
    case U'░':
      shapes.push_back(rect(0, 0, w, h, 1));
      break;
    case U'▒':
      shapes.push_back(rect(0, 0, w, h, 2));
      break;
    case U'▓':
      shapes.push_back(rect(0, 0, w, h, 3));
      break;
    case U'▲':
    case U'▼':
    case U'◄':
    case U'►': {
      // A triangle in the middle of the cell, its size from the narrower side.
      const int side = (w < h ? w : h) - 2;
      // In a cell of 8 by 16, side is 6, so the corners are (1, 5) and (7, 11) and the middle is
      // (4, 8).
      const int x0 = (w - side) / 2, y0 = (h - side) / 2;
      const int x1 = x0 + side, y1 = y0 + side;
      const int mx = x0 + side / 2, my = y0 + side / 2;
      if (ch == U'▲') shapes.push_back(triangle(x0, y1, x1, y1, mx, y0));
      if (ch == U'▼') shapes.push_back(triangle(x0, y0, x1, y0, mx, y1));
      if (ch == U'◄') shapes.push_back(triangle(x1, y0, x1, y1, x0, my));
      if (ch == U'►') shapes.push_back(triangle(x0, y0, x0, y1, x1, my));
      break;
    }
    default:
      break;
  }
  return shapes;
}

}  // namespace volsum::pm::x11
