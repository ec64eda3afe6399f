#pragma once
// The usage gauge of the main dialog: slider 105 with its scale and the green ribbon up to the
// used share of the counted space. The 16-bit build has no gauge and links gauge_none.cpp.

#include "core/big_size.h"
#include "platform/pm/window_system/pm.h"

namespace volsum::os2 {

/// After the listing: the slider's shaft, ticks and scale texts, then the arm at usedPercent.
void refreshGauge(HWND window);
/// The gauge value: the used share of the capacity in percent, 0 … 100; 0 when nothing was
/// counted (capacity 0), 100 when no free space registers.
int usedPercent(const BigSize* capacity, const BigSize* free);
/// WM_DRAWITEM of the dialog: the ribbon strip in green (result 1), other parts left to the
/// slider (0).
MRESULT drawGaugeItem(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2);

}  // namespace volsum::os2
