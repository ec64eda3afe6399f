#pragma once
// The character-cell picture that windows are drawn into and devices show: a grid of cells,
// each a character with a foreground colour, a background colour and attributes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/utf8.h"

namespace volsum::pm {

/// A 24-bit colour.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// Rgb from 0x00RRGGBB.
constexpr Rgb rgbFromLong(std::uint32_t value) {
  return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value)};
}

/// Cell attributes (bits).
inline constexpr std::uint8_t kUnderline = 1;
inline constexpr std::uint8_t kBold = 2;

/// One character cell.
struct Cell {
  char32_t ch = U' ';
  Rgb fg{0, 0, 0};
  Rgb bg{0, 0, 0};
  std::uint8_t attr = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

/// A printable stand-in for a character that must never reach a terminal (controls, C1,
/// surrogates, out of range): '?'.
char32_t safeGlyph(char32_t ch);

/// The characters of program text, which is code page 850 (one byte a character): the one
/// place where window texts, list items and desktop lines become the characters drawn.
std::u32string decodeText(std::string_view codePageText);

/// Decodes UTF-8 text; bytes that are not valid UTF-8 become U+FFFD.
std::u32string decodeUtf8(std::string_view text);
/// Encodes one character as UTF-8 (the code page's encoder).
using codepage::appendUtf8;

/// A grid of cols x rows cells, row 0 at the top.
class CellGrid {
 public:
  /// An empty grid, or one of cols x rows blank cells.
  CellGrid() = default;
  CellGrid(int cols, int rows) { resize(cols, rows); }
  /// Resizes and clears to blank cells.
  void resize(int cols, int rows);
  /// The size, and whether a cell lies inside.
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  bool contains(int col, int row) const {
    return col >= 0 && row >= 0 && col < cols_ && row < rows_;
  }
  /// The cell at (col, row); requires contains().
  const Cell& at(int col, int row) const { return cells_[index(col, row)]; }
  /// Writes a cell (its character made safe); outside the grid nothing happens.
  void set(int col, int row, Cell cell) {
    if (!contains(col, row)) return;
    cell.ch = safeGlyph(cell.ch);
    cells_[index(col, row)] = cell;
  }
  /// Writes one cell into every place of columns col0 .. col1 - 1 and rows row0 .. row1 - 1
  /// that lies inside the grid, as set() would one by one.
  void fill(int col0, int row0, int col1, int row1, Cell cell);
  /// The characters of one row as UTF-8, trailing blanks removed.
  std::string rowText(int row) const;
  /// Every row, each followed by a newline.
  std::string text() const;

 private:
  std::size_t index(int col, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(col);
  }
  int cols_ = 0, rows_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace volsum::pm
