/*
 * Runs the demo's two windows by answering the messages the dialog manager sends them. On
 * WM_INITDLG each procedure installs gIcon, which therefore has to be loaded before either dialog
 * is created, and prunes its system menu. The main one also enters itself in the switch list and
 * fills its controls through refresh, which the Refresh command calls again later. A counter that
 * lasts as long as the process gives each refresh different text and a different gauge position.
 */
#include "platform/pm/demo/demo_dialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pm/demo/demo_resources.h"
#include "platform/pm/window_system/device.h"

namespace volsum::pm::demo {

HPOINTER gIcon = 0;

namespace {

constexpr const char* kTitle = "PM stand-in demo";
int gRefreshes = 0;

// Sets every tick to length 4 first, then lengthens the multiples of ten to 10 and the odd fives
// to 7. The general setting has to come first, or it would flatten the longer ticks again.
void setUpGauge(HWND hwnd) {
  WinSendDlgItemMsg(hwnd, kGauge, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SHAFTDIMENSIONS, 0),
                    MPFROMLONG(20));
  WinSendDlgItemMsg(hwnd, kGauge, SLM_SETTICKSIZE, MPFROM2SHORT(SMA_SETALLTICKS, 4), MPVOID);
  for (int tick = 0; tick <= 100; tick += 10) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", tick);
    WinSendDlgItemMsg(hwnd, kGauge, SLM_SETTICKSIZE, MPFROM2SHORT(tick, 10), MPVOID);
    WinSendDlgItemMsg(hwnd, kGauge, SLM_SETSCALETEXT, MPFROMSHORT(tick), MPFROMP(text));
  }
  for (int tick = 5; tick < 100; tick += 10) {
    WinSendDlgItemMsg(hwnd, kGauge, SLM_SETTICKSIZE, MPFROM2SHORT(tick, 7), MPVOID);
  }
}

// Rebuilds all the content from the new counter value. The list is emptied first because the lines
// are appended at its end: without that, a second refresh would leave 80 lines.
void refresh(HWND hwnd) {
  ++gRefreshes;
  WinSendMsg(WinWindowFromID(hwnd, kList), LM_DELETEALL, MPVOID, MPVOID);
  WinSetDlgItemText(hwnd, kHeader, " Line  Text (refresh number and a long tail to scroll)");
  WinSetDlgItemText(hwnd, kRuler, " ----  -------------------------------------------------");
  for (int i = 1; i <= 40; ++i) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "  %3d  refresh %d, line %d of 40; this line goes on beyond the right edge "
                  "so that Left and Right scroll it sideways ... end of line %d",
                  i, gRefreshes, i, i);
    WinSendDlgItemMsg(hwnd, kList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(text));
  }
  char total[80];
  // Stays within 0 to 100, the positions of a gauge created with 101 increments: the first three
  // refreshes give 37, 74 and 10 (111 % 101).
  int percent = (gRefreshes * 37) % 101;
  std::snprintf(total, sizeof total, " Refreshes: %d    gauge at %d %%", gRefreshes, percent);
  WinSetDlgItemText(hwnd, kTotal, total);
  setUpGauge(hwnd);
  WinSendDlgItemMsg(hwnd, kGauge, SLM_SETSLIDERINFO,
                    MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(percent));
}

}  // namespace

void pruneSystemMenu(HWND window) {
  MENUITEM item{};
  WinSendDlgItemMsg(window, FID_SYSMENU, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE),
                    MPFROMP(&item));
  HWND pullDown = item.hwndSubMenu;
  auto count =
      static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(pullDown, MM_QUERYITEMCOUNT, MPVOID, MPVOID)));
  // Goes from the last position to the first, so that a deletion shifts only entries already
  // visited. The signed position lets the loop end at -1, and an empty menu starts there.
  for (SHORT pos = static_cast<SHORT>(count - 1); pos >= 0; --pos) {
    USHORT id = SHORT1FROMMR(WinSendMsg(pullDown, MM_ITEMIDFROMPOSITION, MPFROMSHORT(pos), MPVOID));
    MENUITEM entry{};
    WinSendMsg(pullDown, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&entry));
    USHORT disabled = SHORT1FROMMR(
        WinSendMsg(pullDown, MM_QUERYITEMATTR, MPFROM2SHORT(id, FALSE), MPFROMSHORT(MIA_DISABLED)));
    if (disabled != 0 || (entry.afStyle & MIS_SEPARATOR) != 0) {
      WinSendMsg(pullDown, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), MPVOID);
    }
  }
}

MRESULT EXPENTRY mainDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      WinSendMsg(hwnd, WM_SETICON, MPFROMLONG(gIcon), MPVOID);
      SWCNTRL entry{};
      PID pid = 0;
      TID tid = 0;
      WinQueryWindowProcess(hwnd, &pid, &tid);
      entry.hwnd = hwnd;
      entry.idProcess = pid;
      entry.uchVisibility = SWL_VISIBLE;
      entry.fbJump = SWL_JUMPABLE;
      // The bound of 30 exceeds the title's 16 characters, so strncpy copies it whole and pads
      // with zeros.
      std::strncpy(entry.szSwtitle, kTitle, 30);
      WinAddSwitchEntry(&entry);
      pruneSystemMenu(hwnd);
      WinSetWindowText(hwnd, kTitle);
      refresh(hwnd);
      // FALSE tells the dialog manager that the focus was not set here, so it picks the first
      // control itself.
      return MRFROMLONG(FALSE);
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        // Handled here because WinDefDlgProc would dismiss the dialog on any WM_COMMAND; Esc only
        // beeps and the window stays open.
        case DID_CANCEL:
          ringBell(100, 100);
          return nullptr;
        case kRefresh:
          refresh(hwnd);
          return nullptr;
        case kQuit:
          WinDismissDlg(hwnd, 0);
          return nullptr;
        default:
          return WinDefDlgProc(hwnd, msg, mp1, mp2);
      }
    case WM_HELP:
      // Modal: the call returns once the help dialog is dismissed, with the main window as its
      // owner meanwhile.
      WinDlgBox(HWND_DESKTOP, hwnd, helpDialogProc, NULLHANDLE, kHelpDialog, nullptr);
      return nullptr;
    case WM_DRAWITEM: {
      auto* item = static_cast<OWNERITEM*>(PVOIDFROMMP(mp2));
      // Only the ribbon is painted here; FALSE for the other parts leaves their drawing to the
      // slider.
      if (item->idItem == SDA_RIBBONSTRIP) {
        WinFillRect(item->hps, &item->rclItem, CLR_GREEN);
        return MRFROMLONG(TRUE);
      }
      return MRFROMLONG(FALSE);
    }
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

MRESULT EXPENTRY helpDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      WinSendMsg(hwnd, WM_SETICON, MPFROMLONG(gIcon), MPVOID);
      WinSetWindowText(hwnd, "PM stand-in demo: help");
      WinSetDlgItemText(hwnd, kHelpLine, "  (this line was set at run time)");
      pruneSystemMenu(hwnd);
      return MRFROMLONG(FALSE);
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL) {
        WinDismissDlg(hwnd, 0);
        return nullptr;
      }
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace volsum::pm::demo
