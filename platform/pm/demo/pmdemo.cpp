// pmdemo: a dialog on the Presentation Manager stand-in, to try it by hand in a terminal.

#include <cstdio>

#include "platform/pm/demo/demo_dialogs.h"
#include "platform/pm/demo/demo_resources.h"
#include "platform/pm/terminal/terminal_device.h"

// Runs the demo's main dialog modally on the terminal: WinDlgBox returns once the dialog is
// dismissed, and the icon, the queue and the anchor block are then released in reverse order of
// their creation.
int main() {
  // This comes before WinInitialize, which takes its device from the factory installed here.
  volsum::pm::installTerminalDevice();
  volsum::pm::setProgramResources(&volsum::pm::demo::demoResources());
  HAB hab = WinInitialize(0);
  if (hab == NULLHANDLE) {
    std::fprintf(stderr, "pmdemo: cannot show the dialog: %s\n",
                 volsum::pm::terminalDeviceError().c_str());
    return 1;
  }
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  volsum::pm::demo::gIcon = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, volsum::pm::demo::kIcon);
  WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, volsum::pm::demo::mainDialogProc, NULLHANDLE,
            volsum::pm::demo::kMainDialog, nullptr);
  WinDestroyPointer(volsum::pm::demo::gIcon);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}
