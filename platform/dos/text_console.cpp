#include "platform/dos/text_console.h"

#include <algorithm>

#include "platform/codepage/display.h"

namespace volsum::dos {
namespace {

// Length of the UTF-8 sequence that starts with byte b and the smallest code point it may
// encode; 0 for a byte that cannot start one.
int sequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::vector<Glyph> safeGlyphs(std::string_view text) {
  std::vector<Glyph> glyphs;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      glyphs.emplace_back("\n");
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      glyphs.emplace_back("?");
      ++i;
      continue;
    }
    const int n = sequenceLength(b);
    if (n == 1) {
      glyphs.emplace_back(1, static_cast<char>(b));
      ++i;
      continue;
    }
    // Decode and check a multi-byte sequence: continuation bytes, no overlong form, no
    // surrogate, nothing above U+10FFFF and no C1 control (U+0080 … U+009F).
    bool ok = n != 0 && i + static_cast<std::size_t>(n) <= text.size();
    std::uint32_t cp = 0;
    if (ok) {
      cp = b & (0xFFu >> (n + 1));
      for (int k = 1; k < n && ok; ++k) {
        const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        ok = (c & 0xC0) == 0x80;
        cp = (cp << 6) | (c & 0x3Fu);
      }
    }
    if (ok) {
      const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= minimum[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      // A C1 control, well formed, shows as one '?'.
      const bool control = cp >= 0x80 && cp <= 0x9F;
      glyphs.emplace_back(control ? std::string_view("?")
                                  : text.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      glyphs.emplace_back("?");
      ++i;
    }
  }
  return glyphs;
}

TextConsole::TextConsole(int rows, int columns, TextPosition start, std::int16_t textColour,
                         std::int32_t backColour)
    : rows_(std::max(rows, 1)),
      columns_(std::max(columns, 1)),
      row_(std::clamp(start.row, 1, rows_)),
      column_(std::clamp(start.column, 1, columns_)),
      textColour_(static_cast<std::int16_t>(textColour & 15)),
      backColour_(backColour & 7) {}

TextPosition TextConsole::getTextPosition() const { return {row_, std::min(column_, columns_)}; }

void TextConsole::setTextPosition(int row, int column) {
  row_ = std::clamp(row, 1, rows_);
  column_ = std::clamp(column, 1, columns_);
  cursorMoved(row_, column_);
}

void TextConsole::scrollTextWindow(int n) {
  for (int k = 0; k < n; ++k) scrollDevice();
  cursorMoved(row_, std::min(column_, columns_));
}

void TextConsole::newLine() {
  if (row_ == rows_) {
    scrollDevice();
  } else {
    ++row_;
  }
  column_ = 1;
}

void TextConsole::writeText(std::string_view text) {
  std::vector<Glyph> run;
  int runColumn = column_;
  const auto flush = [&] {
    if (!run.empty()) drawRun(row_, runColumn, run, textColour_, backColour_);
    run.clear();
  };
  // Every code-page character becomes one character of UTF-8 (or ASCII): one glyph a cell.
  for (Glyph& g : safeGlyphs(codepage::shownText(text, ascii_, true))) {
    if (g == "\n") {
      flush();
      newLine();
      runColumn = column_;
      continue;
    }
    if (column_ > columns_) continue;  // past the right edge: not shown
    run.push_back(std::move(g));
    ++column_;
  }
  flush();
  cursorMoved(row_, std::min(column_, columns_));
}

}  // namespace volsum::dos
