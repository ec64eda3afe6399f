#pragma once
// A text screen in memory: a grid of cells with colours that tests read back.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/text_console.h"

namespace volsum::dos {

/// One character cell: its glyph and its PC colours.
struct ScreenCell {
  Glyph glyph = " ";
  std::int16_t textColour = 7;
  std::int32_t backColour = 0;
};

/// The memory screen: rows × columns blank cells in 7 on 0, the cursor at start.
class MemoryScreen : public TextConsole {
 public:
  explicit MemoryScreen(int rows = 25, int columns = 80, TextPosition start = {1, 1});

  /// The cell at (row, column), 1-based.
  const ScreenCell& cell(int row, int column) const;
  /// The glyphs of one row as text, trailing blanks included.
  std::string rowText(int row) const;
  /// How many times the screen moved up.
  int scrolls() const { return scrolls_; }
  /// The rows that scrolled off the top, oldest first (the scrollback).
  const std::vector<std::string>& scrollback() const { return scrollback_; }

 protected:
  void drawRun(int row, int column, const std::vector<Glyph>& glyphs, std::int16_t textColour,
               std::int32_t backColour) override;
  void scrollDevice() override;

 private:
  std::vector<std::vector<ScreenCell>> cells_;
  std::vector<std::string> scrollback_;
  int scrolls_ = 0;
};

}  // namespace volsum::dos
