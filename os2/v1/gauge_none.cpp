// The 16-bit build's main dialog has no gauge: nothing after the listing, and WM_DRAWITEM goes
// to the default dialog procedure like any message the dialog does not handle.
#include "os2/gauge.h"

namespace volsum::os2 {

void refreshGauge(HWND) {}

MRESULT drawGaugeItem(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefDlgProc(window, msg, mp1, mp2);
}

}  // namespace volsum::os2
