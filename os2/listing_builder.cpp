// The dialog's listing: the two header lines, the list box lines and the grand-total line, on
// the line rules the console listing shares. Every line goes to its control from its second
// character; the first one is the line break the texts start with. The lines over and under
// the list are kept whole, and shown from the list's first shown column, so that they scroll
// sideways with it.

#include <cstring>
#include <string>

#include "core/disk_survey.h"
#include "core/listing.h"
#include "core/size_calculator.h"
#include "os2/dialog_ids.h"
#include "os2/pm_program.h"
#include "platform/pm/window_system/pm.h"
#include "texts/program_texts.h"

namespace {

// Positions of the grand-total line that the dialog blanks (the console shows a remark there).
constexpr std::size_t kBlankFrom = 37;
constexpr std::size_t kBlankCount = 10;

// The whole lines over and under the list, as the last listing made them.
struct FixedLine {
  USHORT id;
  std::string text;
};
FixedLine gFixedLines[] = {{volsum::os2::kHeaderLine, {}},
                           {volsum::os2::kRulerLine, {}},
                           {volsum::os2::kGrandTotalLine, {}}};

void keepLine(USHORT id, const char* text) {
  for (FixedLine& line : gFixedLines) {
    if (line.id == id) line.text = text;
  }
}

}  // namespace

namespace volsum::os2 {

void showListingColumns(HWND dialog) {
  const HWND list = WinWindowFromID(dialog, kListBox);
  const auto column =
      static_cast<std::size_t>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYCOLUMN, MPVOID, MPVOID)));
  for (const FixedLine& line : gFixedLines) {
    const std::string shown = column < line.text.size() ? line.text.substr(column) : "";
    WinSetWindowText(WinWindowFromID(dialog, line.id), shown.c_str());
  }
}

}  // namespace volsum::os2

void DiskSurvey::buildListing() {
  SizeCalculator& calc = *theSizeCalculator;
  const HWND dialog = dialogWindow;
  chooseUnit(*this, calc);

  keepLine(volsum::os2::kHeaderLine, text(textid::kHeader) + 1);
  keepLine(volsum::os2::kRulerLine, buildUnitRuler(*this) + 1);

  // With separate lists the remote block is closed by a separator too, unlike on the console.
  const HWND list = WinWindowFromID(dialog, volsum::os2::kListBox);
  walkListingBody(*this, calc, true, [list](ListingPiece, const char* line, const DriveEntry*) {
    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(line + 1));
  });

  formatTotalsLine(*this, calc, textid::kGrandTotal, grandCapacity, grandFree);
  const std::size_t length = std::strlen(textBuffer);
  for (std::size_t p = kBlankFrom; p < kBlankFrom + kBlankCount && p < length; ++p) {
    textBuffer[p] = ' ';
  }
  keepLine(volsum::os2::kGrandTotalLine, textBuffer + 1);
  volsum::os2::showListingColumns(dialog);
}
