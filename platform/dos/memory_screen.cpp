/*
 * Holds the screen as a vector of rows, so drawing overwrites cells and scrolling moves the top
 * row's text to the scrollback and appends a blank row.
 */
#include "platform/dos/memory_screen.h"

#include <cstddef>

namespace volsum::dos {

// The base is built before cells_, so its sizes are ready; this-> is needed because the parameters
// hide its accessors.
MemoryScreen::MemoryScreen(int rows, int columns, TextPosition start)
    : TextConsole(rows, columns, start, 7, 0),
      cells_(static_cast<std::size_t>(this->rows()),
             std::vector<ScreenCell>(static_cast<std::size_t>(this->columns()))) {}

const ScreenCell& MemoryScreen::cell(int row, int column) const {
  // Row or column 0 wraps to the largest size_t, so at() throws instead of reading outside the
  // grid.
  return cells_.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
}

std::string MemoryScreen::rowText(int row) const {
  std::string s;
  for (const ScreenCell& c : cells_.at(static_cast<std::size_t>(row - 1))) s += c.glyph;
  return s;
}

void MemoryScreen::drawRun(int row, int column, const std::vector<Glyph>& glyphs,
                           std::int16_t textColour, std::int32_t backColour) {
  auto& line = cells_.at(static_cast<std::size_t>(row - 1));
  std::size_t at = static_cast<std::size_t>(column - 1);
  for (const Glyph& g : glyphs) line.at(at++) = ScreenCell{g, textColour, backColour};
}

void MemoryScreen::scrollDevice() {
  scrollback_.push_back(rowText(1));
  cells_.erase(cells_.begin());
  cells_.emplace_back(static_cast<std::size_t>(columns()));
  ++scrolls_;
}

}  // namespace volsum::dos
