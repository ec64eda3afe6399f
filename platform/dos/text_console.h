#pragma once
// The colour text console of the DOS program: colours, cursor position, scrolling and text
// output in the current text mode, positions 1-based. The cursor and colour state live here;
// a device (the terminal or a memory screen) draws the cells and scrolls.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace volsum::dos {

/// A text cursor position, 1-based.
struct TextPosition {
  int row = 1;
  int column = 1;
};

/// One character cell's worth of output: a glyph (one character, possibly several UTF-8
/// bytes) that holds no control character. One code-page character gives one glyph.
using Glyph = std::string;

/// Splits outside text into glyphs that are safe on any terminal: a control character
/// (C0 other than the line break, DEL, C1) or a byte that is not valid UTF-8 becomes '?'.
/// A line break is kept as the glyph "\n".
std::vector<Glyph> safeGlyphs(std::string_view text);

/// The console operations the line writer relies on. Colours are PC attribute colours: text
/// 0 … 15, background 0 … 7 (a larger background value counts modulo 8).
class TextConsole {
 public:
  TextConsole(int rows, int columns, TextPosition start, std::int16_t textColour,
              std::int32_t backColour);
  virtual ~TextConsole() = default;
  TextConsole(const TextConsole&) = delete;
  TextConsole& operator=(const TextConsole&) = delete;

  std::int16_t getTextColour() const { return textColour_; }
  std::int32_t getBackColour() const { return backColour_; }
  void setTextColour(std::int16_t colour) { textColour_ = static_cast<std::int16_t>(colour & 15); }
  void setBackColour(std::int32_t colour) { backColour_ = colour & 7; }
  /// Video configuration: the number of text rows and columns of the screen.
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  /// The cursor position (a column past the last one reads as the last).
  TextPosition getTextPosition() const;
  /// Moves the cursor; values below 1 count as 1, beyond the screen as its last row/column.
  void setTextPosition(int row, int column);
  /// Moves the whole screen up by n rows; the rows at the bottom become blank.
  void scrollTextWindow(int n);
  /// Writes code-page 850 text (one byte a cell) at the cursor in the current colours and
  /// advances the cursor; a line break moves it to column 1 of the next row (scrolling the
  /// screen at the bottom row). Characters past the last column are not shown; control
  /// characters show as '?'.
  void writeText(std::string_view text);
  /// Shows the code page's characters as ASCII ('?' beyond it) instead of UTF-8 from now on.
  void showAsAscii(bool ascii) { ascii_ = ascii; }

 protected:
  /// Draws glyphs from (row, column) on one row in the given colours; all fit on the row.
  virtual void drawRun(int row, int column, const std::vector<Glyph>& glyphs,
                       std::int16_t textColour, std::int32_t backColour) = 0;
  /// Moves the screen contents up by one row; the bottom row becomes blank.
  virtual void scrollDevice() = 0;
  /// The cursor moved (the terminal shows it there).
  virtual void cursorMoved(int row, int column) { (void)row, (void)column; }

 private:
  void newLine();

  int rows_;
  int columns_;
  int row_;
  int column_;  // columns_ + 1 once the last column is written
  std::int16_t textColour_;
  std::int32_t backColour_;
  bool ascii_ = false;
};

}  // namespace volsum::dos
