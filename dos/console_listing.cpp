#include "dos/console_listing.h"

#include <cstdio>
#include <cstring>

#include "core/disk_survey.h"
#include "core/listing.h"
#include "platform/dos/process_console.h"
#include "platform/dos/shown_text.h"
#include "texts/program_texts.h"

namespace {

constexpr std::size_t kClearedBytes = 300;
constexpr std::int16_t kGrey = 7;
constexpr std::int16_t kYellow = 14;
constexpr std::int16_t kWhite = 15;
constexpr std::int32_t kBlack = 0;
constexpr std::int32_t kBlue = 1;

// Positions of the full line (leading line break at 0) that the highlights cover.
struct Span {
  int first;
  int last;
};
constexpr Span kLetterSpan{3, 4};
constexpr Span kCapacityNumber{7, 12};
constexpr Span kCapacityWide{7, 20};
constexpr Span kFreeNumber{22, 27};
constexpr Span kFreeWide{22, 35};
constexpr Span kGrandWords{40, 76};
constexpr int kScaleStart = 20;

// A mode-0 request for a text shown from its second character, 7 on 1, on the next row.
void writeShown(DiskSurvey& survey, const char* line) {
  LineRequest r;
  r.text = survey.colourOutput != 0 ? line + 1 : line;
  r.textColour = kGrey;
  r.backColour = kBlue;
  writeLine(survey, r);
}

// A mode-2 request on the row just written for positions of a line handed over from its
// second character: position p is character p - 1 of that text, drawn in column p.
void highlight(DiskSurvey& survey, const char* line, Span span, std::int16_t colour) {
  LineRequest r;
  r.text = line + 1;
  r.rowStep = 0;
  r.mode = 2;
  r.start = span.first - 1;
  r.length = span.last - span.first + 1;
  r.segmentTextColour = colour;
  r.segmentBackColour = kBlue;
  writeLine(survey, r);
}

void writeDriveLine(DiskSurvey& survey, const char* line, const DriveEntry& entry) {
  writeShown(survey, line);
  if (survey.colourOutput == 0) return;
  const char letter = line[3];
  if (letter == entry.largestFreeLetter) {
    highlight(survey, line, kFreeWide, kYellow);
    highlight(survey, line, kLetterSpan, kYellow);
  } else {
    highlight(survey, line, kFreeNumber, kWhite);
  }
  if (letter == entry.largestCapacityLetter) {
    highlight(survey, line, kCapacityWide, kYellow);
    highlight(survey, line, kLetterSpan, kYellow);
  } else {
    highlight(survey, line, kCapacityNumber, kWhite);
  }
}

void writeTotalsLine(DiskSurvey& survey, const char* line, bool grand) {
  writeShown(survey, line);
  if (survey.colourOutput == 0) return;
  highlight(survey, line, kCapacityNumber, kWhite);
  highlight(survey, line, kFreeNumber, kWhite);
  if (grand) highlight(survey, line, kGrandWords, kYellow);
}

const char* unitText(char unitMode) {
  switch (unitMode) {
    case 'K':
      return text(textid::kUnitThousands);
    case 'M':
      return text(textid::kUnitMillions);
    default:
      return text(textid::kUnitBytes);
  }
}

}  // namespace

void writeLine(DiskSurvey& survey, const LineRequest& request) {
  volsum::dos::TextConsole* console =
      survey.colourOutput != 0 && survey.plainOutput != 1 ? volsum::dos::processConsole() : nullptr;
  if (console == nullptr) {
    // Verbatim (never a format), in the characters the user's locale shows.
    if (volsum::dos::shownAsIs(request.text)) {
      std::fputs(request.text, stdout);
    } else {
      std::fputs(volsum::dos::shownText(request.text).c_str(), stdout);
    }
    return;
  }
  const int rows = console->rows();
  int row = console->getTextPosition().row;
  if (row > rows - request.rowStep) {
    console->scrollTextWindow(1);
  } else {
    row += request.rowStep;
  }
  const std::string_view whole = request.text;
  const int length = static_cast<int>(whole.size());
  if (request.mode != 2) {
    std::string_view shown = whole;
    if (!shown.empty() && shown.front() == '\n') shown.remove_prefix(1);
    // A closing line break ends the plain text file; on the screen the rows are the line
    // writer's, and the last request puts the cursor below the listing.
    if (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
    console->setTextPosition(row, 1);
    console->setTextColour(request.textColour);
    console->setBackColour(request.backColour);
    console->writeText(shown);
  }
  // A segment that starts beyond the right edge is not on the screen at all.
  if (request.mode != 0 && request.start >= 0 && request.start < length &&
      request.start < console->columns()) {
    const int count =
        request.length < length - request.start ? request.length : length - request.start;
    console->setTextPosition(row, request.start + 1);
    console->setTextColour(request.segmentTextColour);
    console->setBackColour(request.segmentBackColour);
    console->writeText(
        whole.substr(static_cast<std::size_t>(request.start), static_cast<std::size_t>(count)));
  }
  console->setTextColour(static_cast<std::int16_t>(survey.savedTextColour));
  console->setBackColour(static_cast<std::int32_t>(survey.savedBackColour));
}

void DiskSurvey::printListing() {
  std::memset(textBuffer, 0, kClearedBytes);
  volsum::dos::TextConsole* console = plainOutput == 1 ? nullptr : volsum::dos::processConsole();
  // Without a console to draw on (no terminal, NO_COLOR) the listing goes out as plain text.
  colourOutput = console != nullptr ? 1 : 0;
  if (console != nullptr) {
    savedTextColour = static_cast<std::uint16_t>(console->getTextColour());
    savedBackColour = static_cast<std::uint32_t>(console->getBackColour());
  }
  SizeCalculator& calc = *theSizeCalculator;
  chooseUnit(*this, calc);
  // The ruler lives in text 19's storage, so it survives the lines built in textBuffer.
  const char* ruler = buildUnitRuler(*this);

  std::snprintf(textBuffer, 1024, "\n%s %s", text(textid::kScaleLead), unitText(unitMode));
  if (colourOutput != 0) {
    LineRequest scale;
    scale.text = textBuffer;
    scale.textColour = kWhite;
    scale.backColour = kBlack;
    scale.rowStep = 0;
    scale.mode = 2;
    scale.start = kScaleStart;
    scale.length = static_cast<int>(std::strlen(textBuffer)) - kScaleStart;
    scale.segmentTextColour = kWhite;
    scale.segmentBackColour = kBlack;
    writeLine(*this, scale);
  } else {
    writeShown(*this, textBuffer);
  }
  writeShown(*this, text(textid::kHeading));
  writeShown(*this, text(textid::kHeader));
  writeShown(*this, ruler);

  const bool marks = colourOutput == 0;
  walkListingBody(*this, calc, marks,
                  [&](ListingPiece piece, const char* line, const DriveEntry* entry) {
                    switch (piece) {
                      case ListingPiece::FirstSectionDrive:
                      case ListingPiece::RemoteDrive:
                        writeDriveLine(*this, line, *entry);
                        break;
                      case ListingPiece::LocalTotals:
                      case ListingPiece::RemoteTotals:
                        writeTotalsLine(*this, line, false);
                        break;
                      case ListingPiece::RemoteSeparatorClose:
                        break;  // the grand total block opens with its own separator
                      default:
                        writeShown(*this, line);
                        break;
                    }
                  });

  writeShown(*this, text(textid::kSeparator));
  writeTotalsLine(
      *this, formatTotalsLine(*this, calc, textid::kGrandTotal, grandCapacity, grandFree), true);
  writeShown(*this, text(textid::kClosing));

  if (colourOutput != 0) {
    LineRequest end;
    end.text = "";
    end.textColour = static_cast<std::int16_t>(savedTextColour);
    end.backColour = static_cast<std::int32_t>(savedBackColour);
    writeLine(*this, end);
  }
  std::fflush(stdout);
}
