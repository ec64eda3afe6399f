/*
 * Turns the survey's grand totals into a whole percentage and shows it on a slider control. A
 * refresh first lays out the shaft, ticks and scale texts, then moves the arm to the computed
 * share, so the survey and its totals have to be complete before it runs. Painting is separate:
 * the dialog passes its draw requests on, and only the ribbon strip is filled here.
 */
#include "os2/gauge.h"

#include <cstdio>

#include "core/disk_survey.h"
#include "core/size_calculator.h"
#include "os2/dialog_ids.h"
#include "os2/pm_program.h"

namespace volsum::os2 {
namespace {

void setUpGauge(HWND window) {
  WinSendDlgItemMsg(window, kGauge, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SHAFTDIMENSIONS, 0),
                    MPFROMLONG(20));
  // Length 4 goes to all ticks at once, so this has to precede the loops that lengthen the tens to
  // 10 and the fives between them to 7.
  WinSendDlgItemMsg(window, kGauge, SLM_SETTICKSIZE, MPFROM2SHORT(SMA_SETALLTICKS, 4), MPVOID);
  for (int tick = 0; tick <= 100; tick += 10) {
    WinSendDlgItemMsg(window, kGauge, SLM_SETTICKSIZE, MPFROM2SHORT(tick, 10), MPVOID);
  }
  for (int tick = 0; tick <= 100; tick += 10) {
    char scaleText[4];
    std::snprintf(scaleText, sizeof scaleText, "%d", tick);
    WinSendDlgItemMsg(window, kGauge, SLM_SETSCALETEXT, MPFROMSHORT(tick), MPFROMP(scaleText));
  }
  for (int tick = 5; tick <= 95; tick += 10) {
    WinSendDlgItemMsg(window, kGauge, SLM_SETTICKSIZE, MPFROM2SHORT(tick, 7), MPVOID);
  }
}

void updateGauge(HWND window) {
  const int v = usedPercent(&theDiskSurvey->grandCapacity, &theDiskSurvey->grandFree);
  WinSendDlgItemMsg(window, kGauge, SLM_SETSLIDERINFO,
                    MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(v));
}

}  // namespace

int usedPercent(const BigSize* capacity, const BigSize* free) {
  // Nothing counted: ratio would divide zero by zero.
  if (capacity->high == 0 && capacity->low == 0) return 0;
  const double x = theSizeCalculator->ratio(capacity, free);
  // With 100 GB capacity and 25 GB free the ratio is 4, which gives 100 - 25 = 75.
  const double v = 100.0 - 100.0 / x;
  // Free space above the capacity (a volume reporting odd figures) would give a negative share
  // whose low 16 bits read as a huge percentage: the gauge stays at 0 instead.
  if (!(v > 0.0)) return 0;
  if (v >= 100.0) return 100;
  return static_cast<int>(static_cast<std::uint16_t>(static_cast<int>(v)));
}

void refreshGauge(HWND window) {
  setUpGauge(window);
  updateGauge(window);
}

MRESULT drawGaugeItem(HWND, ULONG, MPARAM, MPARAM mp2) {
  auto* item = static_cast<OWNERITEM*>(PVOIDFROMMP(mp2));
  if (item != nullptr && item->idItem == SDA_RIBBONSTRIP) {
    WinFillRect(item->hps, &item->rclItem, CLR_GREEN);
    return MRFROMLONG(TRUE);
  }
  return MRFROMLONG(FALSE);
}

}  // namespace volsum::os2
