#pragma once
// Drawing into a presentation space in the window's cells, text with '~' mnemonics, and icons
// in cells.

#include <optional>
#include <string>
#include <string_view>

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// Text with '~' mnemonics taken apart: the characters shown and the index of the marked one.
struct MnemonicText {
  std::u32string shown;
  int mnemonic = -1;  ///< index into shown, -1 for none
};
MnemonicText parseMnemonic(std::string_view text);
/// The mnemonic character of a text in lower case, 0 for none.
char32_t mnemonicOf(std::string_view text);
/// Lower-case of an ASCII letter (other characters unchanged).
char32_t lowerAscii(char32_t ch);

/// Drawing into a presentation space in the window's cells (x from the left, y from the top).
class Painter {
 public:
  /// A painter over a presentation space (invalid for an unknown one: it then draws nothing).
  explicit Painter(HPS hps);
  bool valid() const { return space_ != nullptr; }
  /// The window's size in cells (not clipped).
  int width() const { return area_.col1 - area_.col0; }
  int height() const { return area_.row1 - area_.row0; }
  /// Fills cells with a character and colours.
  void fill(int x, int y, int w, int h, Rgb bg, char32_t ch = U' ', Rgb fg = Rgb{});
  /// Writes one character; bg empty keeps the cell's background.
  void glyph(int x, int y, char32_t ch, Rgb fg, std::optional<Rgb> bg, std::uint8_t attr = 0);
  /// Writes program text (code page 850); with `mnemonic` the '~' marks underline; returns
  /// the columns used.
  int text(int x, int y, std::string_view codePageText, Rgb fg, std::optional<Rgb> bg,
           bool mnemonic = false, int maxWidth = -1);
  /// Writes already decoded text.
  int text32(int x, int y, const std::u32string& chars, Rgb fg, std::optional<Rgb> bg,
             int underline = -1, int maxWidth = -1);
  /// Places the text cursor (only inside the clip).
  void cursor(int x, int y);
  /// The screen cell of a window cell.
  int screenCol(int x) const { return area_.col0 + x; }
  int screenRow(int y) const { return area_.row0 + y; }
  /// Window pixel rectangle of a window cell range (for OWNERITEM rectangles).
  RECTL pixelRect(int x, int y, int w, int h) const;

 private:
  PaintSpace* space_ = nullptr;
  CellRect area_;
};

/// Draws an icon image over a cell rectangle (two pixel rows per cell with half blocks).
void drawIconCells(CellGrid& grid, const IconImage& image, const CellRect& area,
                   const CellRect& clip);

}  // namespace volsum::pm
