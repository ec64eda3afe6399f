// pmdemo: a dialog on the Presentation Manager stand-in, to try it by hand in a terminal.

#include <unistd.h>

#include <cstdio>

#include "platform/pm/demo/demo_dialogs.h"
#include "platform/pm/demo/demo_resources.h"
#include "platform/pm/terminal_device.h"

int main() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "pmdemo: standard input and output must be a terminal\n");
    return 1;
  }
  volsum::pm::installTerminalDevice();
  volsum::pm::setProgramResources(&volsum::pm::demo::demoResources());
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  volsum::pm::demo::gIcon = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, volsum::pm::demo::kIcon);
  WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, volsum::pm::demo::mainDialogProc, NULLHANDLE,
            volsum::pm::demo::kMainDialog, nullptr);
  WinDestroyPointer(volsum::pm::demo::gIcon);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}
