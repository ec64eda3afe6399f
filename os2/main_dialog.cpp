// The main dialog (template 100): the task-list entry, the trimmed system menu, the listing and
// the gauge, refreshed on the Refresh button and by itself when the machine's drives change;
// Esc only beeps; Help opens dialog 101; the lines over and under the list follow it when it
// scrolls sideways. Over another machine the title names it.

#include <cstring>
#include <string>

#include "core/disk_survey.h"
#include "core/size_calculator.h"
#include "os2/dialog_ids.h"
#include "os2/gauge.h"
#include "os2/pm_program.h"
#include "os2/system_calls.h"
#include "platform/doscalls/doscalls.h"  // callsMachine(): the machine the calls answer from
#include "texts/program_texts.h"

namespace volsum::os2 {
namespace {

// Process-wide; while it is null, a refresh ends with the gauge.
RefreshObserver gRefreshObserver = nullptr;

// The timer that asks the machine whether its drives changed: a few times a second, so that a
// burst of mounts makes a few refreshes, not one a mount.
constexpr ULONG kFollowTimer = 1;
constexpr ULONG kFollowInterval = 250;  // ms

// The window's title: the program's, naming the other machine whose drives these are (with the
// age of its figures where the machine's source knows it).
std::string windowTitle() {
  return mainWindowTitle(text(textid::kTitle), volsum::doscalls::callsMachine().displayName());
}

void startUp(HWND window) {
  WinSendMsg(window, WM_SETICON, MPFROMLONG(applicationIcon), MPVOID);
  const std::string title = windowTitle();
  addSwitchEntry(window, title.c_str());
  pruneSystemMenu(window);
  WinSetWindowText(window, title.c_str());
  refreshAll(window);
  WinStartTimer(anchorBlock, window, kFollowTimer, kFollowInterval);
}

// The refresh the machine asks for: the same as Refresh, with the list's first line shown, its
// cursor and the focus as they were (as far as the new listing has the lines).
void followChange(HWND window) {
  const HWND list = WinWindowFromID(window, kListBox);
  const HWND focus = WinQueryFocus(HWND_DESKTOP);
  const auto top =
      static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, MPVOID, MPVOID)));
  const auto cursor = static_cast<SHORT>(
      SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)));
  refreshAll(window);
  const auto count =
      static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID)));
  if (cursor >= 0 && cursor < count) {
    WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(cursor), MPFROMLONG(TRUE));
  }
  if (top >= 0) WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(top), MPVOID);
  if (focus != NULLHANDLE && focus != WinQueryFocus(HWND_DESKTOP) &&
      WinIsWindow(anchorBlock, focus)) {
    WinSetFocus(HWND_DESKTOP, focus);
  }
}

}  // namespace

std::string mainWindowTitle(const char* programTitle, const std::string& otherMachine) {
  const std::string title = programTitle;
  if (otherMachine.empty()) return title;
  // What stands before the dash is the program's name: the machine takes the place of what
  // follows it, so that the switch list's thirty characters still name the machine.
  const std::size_t dash = title.find("- ");
  if (dash == std::string::npos) return title + " - " + otherMachine;
  return title.substr(0, dash + 2) + otherMachine;
}

void setRefreshObserver(RefreshObserver observer) { gRefreshObserver = observer; }

// Reaches the pull-down through the SC_SYSMENU item of the menu bar, then deletes separators and
// disabled items from it. What is disabled at the time of the call decides what goes.
void pruneSystemMenu(HWND window) {
  MENUITEM item;
  std::memset(&item, 0, sizeof item);
  WinSendDlgItemMsg(window, FID_SYSMENU, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE),
                    MPFROMP(&item));
  const HWND pullDown = item.hwndSubMenu;
  // Signed on purpose: an empty menu starts the loop at -1 and skips it, and the step below
  // position 0 ends it.
  const auto count =
      static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(pullDown, MM_QUERYITEMCOUNT, MPVOID, MPVOID)));
  // From the last position down, so that the positions still to visit stay valid.
  for (SHORT position = static_cast<SHORT>(count - 1); position >= 0; --position) {
    // The later queries and the deletion address an item by id, so the position is translated
    // first.
    const USHORT id =
        SHORT1FROMMR(WinSendMsg(pullDown, MM_ITEMIDFROMPOSITION, MPFROMSHORT(position), MPVOID));
    MENUITEM entry;
    std::memset(&entry, 0, sizeof entry);
    WinSendMsg(pullDown, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&entry));
    const USHORT disabled = SHORT1FROMMR(
        WinSendMsg(pullDown, MM_QUERYITEMATTR, MPFROM2SHORT(id, FALSE), MPFROMSHORT(MIA_DISABLED)));
    if (disabled != 0 || (entry.afStyle & MIS_SEPARATOR) != 0) {
      WinSendMsg(pullDown, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), MPVOID);
    }
  }
}

void refreshAll(HWND window) {
  theDiskSurvey->surveyDrives();
  theSizeCalculator->computeTotals();
  WinSendMsg(WinWindowFromID(window, kListBox), LM_DELETEALL, MPVOID, MPVOID);
  theDiskSurvey->dialogWindow = window;
  theDiskSurvey->buildListing();
  refreshGauge(window);
  // Over a machine of a metrics server the title says how old its figures are.
  if (!volsum::doscalls::callsMachine().otherMachine().empty()) {
    WinSetWindowText(window, windowTitle().c_str());
  }
  if (gRefreshObserver != nullptr) gRefreshObserver();
}

MRESULT EXPENTRY mainDialogProc(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      startUp(window);
      return MRFROMLONG(0);
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_CANCEL:
          cancelBeep();
          return MRFROMLONG(0);
        case kRefreshButton:
          refreshAll(window);
          return MRFROMLONG(0);
        case kQuitButton:
          WinDismissDlg(window, 0);
          return MRFROMLONG(0);
        default:
          return WinDefDlgProc(window, msg, mp1, mp2);
      }
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == kListBox && SHORT2FROMMP(mp1) == LN_COLUMN) {
        showListingColumns(window);
        return MRFROMLONG(0);
      }
      return WinDefDlgProc(window, msg, mp1, mp2);
    case WM_HELP:
      WinDlgBox(HWND_DESKTOP, window, helpDialogProc, NULLHANDLE, kHelpDialog, nullptr);
      return MRFROMLONG(0);
    case WM_DRAWITEM:
      return drawGaugeItem(window, msg, mp1, mp2);
    case WM_TIMER:
      if (LONGFROMMP(mp1) == static_cast<LONG>(kFollowTimer) && doscalls::callsMachineChanged()) {
        followChange(window);
      }
      return MRFROMLONG(0);
    default:
      return WinDefDlgProc(window, msg, mp1, mp2);
  }
}

}  // namespace volsum::os2
