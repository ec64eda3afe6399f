// The dialog's listing: the two header lines, the list box lines and the grand-total line, on
// the line rules the console listing shares. Every line goes to its control from its second
// character; the first one is the line break the texts start with.

#include <cstring>

#include "core/disk_survey.h"
#include "core/listing.h"
#include "core/size_calculator.h"
#include "os2/dialog_ids.h"
#include "platform/pm/window_system/pm.h"
#include "texts/program_texts.h"

namespace {

// Positions of the grand-total line that the dialog blanks (the console shows a remark there).
constexpr std::size_t kBlankFrom = 37;
constexpr std::size_t kBlankCount = 10;

}  // namespace

void DiskSurvey::buildListing() {
  SizeCalculator& calc = *theSizeCalculator;
  const HWND dialog = dialogWindow;
  chooseUnit(*this, calc);

  WinSetWindowText(WinWindowFromID(dialog, volsum::os2::kHeaderLine), text(textid::kHeader) + 1);
  WinSetWindowText(WinWindowFromID(dialog, volsum::os2::kRulerLine), buildUnitRuler(*this) + 1);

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
  WinSetWindowText(WinWindowFromID(dialog, volsum::os2::kGrandTotalLine), textBuffer + 1);
}
