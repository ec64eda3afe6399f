/*
 * Turns drive records and totals into fixed-column text. A size goes through sizeCell into shared
 * scratch cells, which a line formatter then prints into survey.textBuffer, so a returned line
 * lasts until the next line is formatted. chooseUnit has to run first, because the cells and the
 * ruler both read unitMode. The two predicates at the end decide which section a drive belongs to.
 */
#include "core/listing.h"

#include <cstdio>
#include <cstring>

#include "core/number_text.h"
#include "core/size_calculator.h"

inline namespace VOLSUM_PROGRAM {

namespace {

constexpr std::size_t kLineBufferSize = 1024;
constexpr std::size_t kCellBufferSize = 32;
constexpr std::size_t kRulerStorage = 224;  // storage of text 19
constexpr std::size_t kFillWidth = 79;      // shown characters a filled drive line reaches
constexpr std::size_t kCapacityCell = 7;
constexpr std::size_t kFreeCell = 22;
constexpr std::size_t kLetterPosition = 3;

// The two cells of a line live in the storage of text 20 (228 bytes).
char* capacityCellBuffer() { return textStorage(textid::kDigitScratch); }
// Starts 32 bytes on, the most sizeCell prints into the first cell, so both can be filled before
// the line is printed.
char* freeCellBuffer() { return textStorage(textid::kDigitScratch) + kCellBufferSize; }

// 9,999,999,999,999 and 9,999,999,999 as two-word values.
const BigSize kMillionsThreshold(2328u, 1316134911u);
const BigSize kThousandsThreshold(2u, 1410065407u);

// Puts a mark at the first position of a cell; a cell whose first position holds a digit (a
// ten-digit value) keeps its number whole and gets the mark just before it.
void markCell(char* line, std::size_t cell) { line[line[cell] == ' ' ? cell : cell - 1] = '>'; }

}  // namespace

void sizeCell(SizeCalculator& calc, DiskSurvey& survey, const BigSize* value, char mode,
              char* cell) {
  char digits[kCellBufferSize];
  formatSize(calc, value, mode, digits);
  std::snprintf(cell, kCellBufferSize, "%13s", digits);
  survey.groupThousands(cell);
}

void chooseUnit(DiskSurvey& survey, SizeCalculator& calc) {
  // compare answers 3 for strictly greater, so a total of exactly 9,999,999,999,999 does not call
  // for 'M', while one byte more does.
  if (calc.compare(&survey.grandCapacity, &kMillionsThreshold) == 3) {
    survey.unitMode = 'M';
  } else if (calc.compare(&survey.grandCapacity, &kThousandsThreshold) == 3) {
    if (survey.unitMode != 'M') survey.unitMode = 'K';
  } else if (survey.unitMode == 0) {
    survey.unitMode = 'B';
  }
}

const char* buildUnitRuler(DiskSurvey& survey) {
  char* ruler = textStorage(textid::kRulerScratch);
  // A fresh copy clears the letters of an earlier unit; going from 'B' to 'K' would otherwise
  // leave a 'G' at 7.
  std::snprintf(ruler, kRulerStorage, "%s", text(textid::kSeparator));
  struct Marks {
    char mode;
    std::size_t capacity[3];
    std::size_t free[3];
    int count;
  };
  static constexpr Marks kMarks[] = {
      {'B', {7, 11, 15}, {22, 26, 30}, 3},
      {'K', {11, 15, 19}, {26, 30, 34}, 3},
      {'M', {15, 19, 0}, {30, 34, 0}, 2},
  };
  static constexpr char kLetters[] = {'G', 'M', 'K'};
  for (const Marks& m : kMarks) {
    if (m.mode != survey.unitMode) continue;
    // count keeps the loop off the padding zeros of the 'M' row, which would put a 'K' on the line
    // break at position 0.
    for (int i = 0; i < m.count; ++i) {
      ruler[m.capacity[i]] = kLetters[i];
      ruler[m.free[i]] = kLetters[i];
    }
  }
  return ruler;
}

const char* formatDriveLine(DiskSurvey& survey, SizeCalculator& calc, const DriveEntry& entry,
                            bool marks) {
  char* capacity = capacityCellBuffer();
  char* free = freeCellBuffer();
  sizeCell(calc, survey, &entry.capacity, survey.unitMode, capacity);
  sizeCell(calc, survey, &entry.freeSpace, survey.unitMode, free);
  char* line = survey.textBuffer;
  std::snprintf(line, kLineBufferSize, text(textid::kDriveLine), entry.letter, capacity, free,
                entry.fsName, entry.volumeText);
  const std::size_t shown = std::strlen(line + 1);
  if (shown < kFillWidth) {
    // The filler is entered at the offset the line has reached: with 60 characters shown, writing
    // starts at line[61] with filler character 60.
    std::snprintf(line + 1 + shown, kLineBufferSize - 1 - shown, "%s",
                  text(textid::kFiller) + shown);
  }
  if (marks) {
    if (line[kLetterPosition] == entry.largestFreeLetter) markCell(line, kFreeCell);
    if (line[kLetterPosition] == entry.largestCapacityLetter) markCell(line, kCapacityCell);
  }
  return line;
}

const char* formatTotalsLine(DiskSurvey& survey, SizeCalculator& calc, int textEntry,
                             const BigSize& capacity, const BigSize& free) {
  char* capacityCell = capacityCellBuffer();
  char* freeCell = freeCellBuffer();
  sizeCell(calc, survey, &capacity, survey.unitMode, capacityCell);
  sizeCell(calc, survey, &free, survey.unitMode, freeCell);
  std::snprintf(survey.textBuffer, kLineBufferSize, text(textEntry), capacityCell, freeCell);
  return survey.textBuffer;
}

bool listedInFirstSection(const DiskSurvey& survey, const DriveEntry& entry) {
  // With singleList set, walkListingBody stops before the remote section, so a remote drive must
  // pass here; otherwise 'L' and 'R' keep the two sections disjoint.
  return entry.probed != 0 && (survey.singleList == 'S' || entry.driveType == 'L') &&
         (survey.allDrives == 'A' || entry.excluded == 0);
}

// allDrives is not consulted, so an excluded remote drive stays out of this section even with 'A'.
bool listedInRemoteSection(const DriveEntry& entry) {
  return entry.probed != 0 && entry.driveType == 'R' && entry.excluded == 0;
}

}  // namespace VOLSUM_PROGRAM
