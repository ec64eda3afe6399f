/*
 * Turns program text into characters and keeps the grid of cells they are drawn into. Decoding
 * marks bad UTF-8 bytes with U+FFFD, and writing a cell turns that mark, like control characters,
 * into '?'. Because the grid's writers filter characters on the way in, reading rows back needs no
 * second check.
 */
#include "platform/pm/window_system/cell_grid.h"

#include <algorithm>

#include "platform/codepage/display.h"

namespace volsum::pm {

char32_t safeGlyph(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0) || (ch >= 0xD800 && ch < 0xE000) ||
      ch > 0x10FFFF || ch == 0xFFFD) {
    return U'?';
  }
  return ch;
}

std::u32string decodeText(std::string_view codePageText) {
  return codepage::toUnicode(codePageText);
}

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t ch = 0;
    if (byte < 0x80) {
      ch = byte;
    } else if ((byte & 0xE0) == 0xC0 && byte >= 0xC2) {
      extra = 1;
      ch = byte & 0x1Fu;
    } else if ((byte & 0xF0) == 0xE0) {
      extra = 2;
      ch = byte & 0x0Fu;
    } else if ((byte & 0xF8) == 0xF0 && byte <= 0xF4) {
      extra = 3;
      ch = byte & 0x07u;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The whole sequence must lie inside the text before its continuation bytes are read; a lone
    // C3 at the end fails here.
    bool ok = i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        ok = false;
      } else {
        ch = (ch << 6) | (next & 0x3Fu);
      }
    }
    // Smallest value each sequence length may carry, indexed by extra: E0 82 80 decodes to 0x80,
    // below 0x800, so it is refused as overlong.
    constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || ch < kMinimum[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000)) {
      out.push_back(0xFFFD);
      // Step over one byte only, so decoding resumes at the next: ED A0 80 gives three U+FFFD.
      ++i;
      continue;
    }
    out.push_back(ch);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

void CellGrid::resize(int cols, int rows) {
  // A negative size would become huge in the size_t product below.
  cols_ = cols < 0 ? 0 : cols;
  rows_ = rows < 0 ? 0 : rows;
  cells_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), Cell{});
}

void CellGrid::fill(int col0, int row0, int col1, int row1, Cell cell) {
  // Clip before index(), which would wrap on negative coordinates.
  col0 = std::max(col0, 0);
  row0 = std::max(row0, 0);
  col1 = std::min(col1, cols_);
  row1 = std::min(row1, rows_);
  if (col1 <= col0 || row1 <= row0) return;
  cell.ch = safeGlyph(cell.ch);
  for (int row = row0; row < row1; ++row) {
    const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(index(col0, row));
    std::fill(first, first + (col1 - col0), cell);
  }
}

std::string CellGrid::rowText(int row) const {
  std::string out;
  if (row < 0 || row >= rows_) return out;
  for (int col = 0; col < cols_; ++col) appendUtf8(out, at(col, row).ch);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string CellGrid::text() const {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    out += rowText(row);
    out.push_back('\n');
  }
  return out;
}

}  // namespace volsum::pm
