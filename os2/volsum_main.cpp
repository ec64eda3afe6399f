// The PM program's main function, in the order of its resources: created first, released in
// reverse at the end.

#include "core/disk_survey.h"
#include "core/size_calculator.h"
#include "os2/dialog_ids.h"
#include "os2/pm_program.h"

namespace volsum::os2 {

HAB anchorBlock = NULLHANDLE;
HMQ messageQueue = NULLHANDLE;
HPOINTER applicationIcon = NULLHANDLE;

const char* programNameField() { return ::programNameField; }

int volsumMain(int argc, char** argv) {
  theDiskSurvey = new DiskSurvey();
  theSizeCalculator = new SizeCalculator();
  theDiskSurvey->parseOptions(argc, argv);  // a bad option printed the usage; go on

  anchorBlock = WinInitialize(0);
  messageQueue = WinCreateMsgQueue(anchorBlock, 0);
  applicationIcon = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, kIconId);
  WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, mainDialogProc, NULLHANDLE, kMainDialog, nullptr);

  WinDestroyPointer(applicationIcon);
  WinDestroyMsgQueue(messageQueue);
  WinTerminate(anchorBlock);
  applicationIcon = NULLHANDLE;
  messageQueue = NULLHANDLE;
  anchorBlock = NULLHANDLE;

  delete theSizeCalculator;
  delete theDiskSurvey;
  theSizeCalculator = nullptr;
  theDiskSurvey = nullptr;
  return 0;
}

}  // namespace volsum::os2
