// The help dialog (template 101): the options in its fixed lines, one line from the text
// table, closed by Ok or Esc.

#include "os2/dialog_ids.h"
#include "os2/pm_program.h"
#include "texts/program_texts.h"

namespace volsum::os2 {

MRESULT EXPENTRY helpDialogProc(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      WinSendMsg(window, WM_SETICON, MPFROMLONG(applicationIcon), MPVOID);
      WinSetWindowText(window, text(textid::kTitle));
      WinSetDlgItemText(window, kHelpTextField, text(textid::kHelpLine));
      pruneSystemMenu(window);
      return MRFROMLONG(0);
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL) {
        WinDismissDlg(window, 0);
        return MRFROMLONG(0);
      }
      return WinDefDlgProc(window, msg, mp1, mp2);
    default:
      return WinDefDlgProc(window, msg, mp1, mp2);
  }
}

}  // namespace volsum::os2
