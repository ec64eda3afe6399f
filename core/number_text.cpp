#include "core/number_text.h"

#include <cstdio>
#include <cstring>

#include "core/disk_survey.h"
#include "core/size_calculator.h"

inline namespace VOLSUM_PROGRAM {

void formatSize(SizeCalculator& calc, const BigSize* value, char mode, char* text) {
  BigSize pair;
  calc.toDecimalPair(value, &pair);
  const auto billions = static_cast<unsigned long>(pair.high);
  const auto rest = static_cast<unsigned long>(pair.low);
  // The billions part has at most ten digits and the rest at most nine: 19 characters.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
  if (billions != 0) {
    std::snprintf(text, 20, "%10lu%09lu", billions, rest);
  } else {
    std::snprintf(text, 20, "          %9lu", rest);
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  std::size_t len = 19;
  if (mode == 'K') len -= 3;
  if (mode == 'M') len -= 6;
  text[len] = '\0';
  bool anyDigit = false;
  for (std::size_t i = 0; i < len; ++i) anyDigit = anyDigit || (text[i] >= '0' && text[i] <= '9');
  if (!anyDigit) text[len - 1] = '0';
}

namespace {
constexpr std::size_t kCellWidth = 13;
constexpr std::size_t kLongestGrouped = 35;
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::int32_t DiskSurvey::groupThousands(char* text) {
  const std::size_t len = std::strlen(text);
  const bool endsBlankZero = len >= 2 && text[len - 2] == ' ' && text[len - 1] == '0';
  const bool endsTwoBlanks = len >= 2 && text[len - 2] == ' ' && text[len - 1] == ' ';
  if (endsBlankZero || endsTwoBlanks) {
    std::memcpy(text, kUnknownCell, sizeof kUnknownCell);
    return 0;
  }
  if (len > kLongestGrouped) return 0;

  char cell[kCellWidth];
  std::size_t free = kCellWidth;  // positions still free, filled from the right
  std::size_t inGroup = 0;
  bool copied = false;
  bool overflow = false;
  for (std::size_t i = len; i-- > 0;) {
    const char c = text[i];
    if (!isDigit(c)) {
      if (copied) break;
      continue;
    }
    // A digit that finds no room (for itself or for the comma before it) would be lost.
    if (free == 0 || (inGroup == 3 && free < 2)) {
      overflow = true;
      break;
    }
    if (inGroup == 3) {
      cell[--free] = ',';
      inGroup = 0;
    }
    cell[--free] = c;
    ++inGroup;
    copied = true;
  }
  if (overflow) {
    // More than ten digits: a cell with its leading digits cut off would show a wrong number.
    std::memset(cell, '*', kCellWidth);
    free = 0;
  }
  std::memset(cell, ' ', free);
  std::memcpy(text, cell, kCellWidth);
  text[kCellWidth] = '\0';
  return 0;
}

}  // namespace VOLSUM_PROGRAM
