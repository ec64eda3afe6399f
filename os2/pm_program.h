#pragma once
// The PM program's process-wide state and its dialog procedures.

#include <string>

#include "platform/pm/window_system/pm.h"

namespace volsum::os2 {

/// The anchor block, message queue and application icon kept by the main function.
extern HAB anchorBlock;
extern HMQ messageQueue;
/// Pointer 256, installed as the window icon of both dialogs; 0 before WinLoadPointer.
extern HPOINTER applicationIcon;

/// The dialog procedure of the main dialog (template 100).
MRESULT EXPENTRY mainDialogProc(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2);
/// The dialog procedure of the help dialog (template 101).
MRESULT EXPENTRY helpDialogProc(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2);

/// The main window's title (the frame's and the switch list's): the program's own title, or
/// over another machine the program's name and that machine ("VOLSUM  - server:9100" for
/// "VOLSUM  - Disk free space").
std::string mainWindowTitle(const char* programTitle, const std::string& otherMachine);
/// Removes every disabled item and every separator from the window's system menu.
void pruneSystemMenu(HWND window);
/// Survey, totals, an emptied list box and a new listing (and the gauge in the 32-bit build).
void refreshAll(HWND window);

/// Shows the lines over and under the list box (the column titles, the ruler and the grand
/// total) from the list's first shown column, so that they stay over and under its columns.
void showListingColumns(HWND dialog);

/// Something shown beside the dialog after every refresh (the desktop's drive map); none by
/// default.
using RefreshObserver = void (*)();
void setRefreshObserver(RefreshObserver observer);

/// The eight characters of this program's name field ("VOLSUM  ", "VOLSUM16"), which the DOS
/// program within writes for the program name in its texts.
const char* programNameField();

/// The PM program's main function: objects, options, the window system, dialog 100 until Quit,
/// tear-down in reverse. Returns 0.
int volsumMain(int argc, char** argv);

}  // namespace volsum::os2
