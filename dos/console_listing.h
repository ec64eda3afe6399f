#pragma once
// The DOS program's output: the listing in colour on the console, or as plain text on
// standard output (option /T, or no console to draw on).

#include <cstdint>

#include "texts/program.h"

inline namespace VOLSUM_PROGRAM {
class DiskSurvey;
}  // namespace VOLSUM_PROGRAM

/// What the line writer writes: a text in one colour pair, and one segment of it in another.
struct LineRequest {
  const char* text = "";  ///< as handed over; positions below count in it from 0
  std::int16_t textColour = 7;
  std::int32_t backColour = 1;
  int rowStep = 1;  ///< 0: the row just written, 1: the next row
  int mode = 0;     ///< 0: whole text, 1: whole text then segment, 2: segment
  int start = 0;    ///< first character of the segment
  int length = 0;   ///< characters of the segment (cut at the text's end)
  std::int16_t segmentTextColour = 7;
  std::int32_t segmentBackColour = 1;
};

/// Writes one request of code-page text: verbatim (in the locale's characters) to standard
/// output in plain output, else on the console at the row the step gives (scrolling the
/// screen at the bottom row; a segment starting beyond the right edge draws nothing), then
/// sets the console's colours back to the saved ones.
void writeLine(DiskSurvey& survey, const LineRequest& request);
