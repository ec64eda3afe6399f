#pragma once
// The Presentation Manager calls of the stand-in (32-bit forms).

#include "platform/pm/templates/pm_constants.h"
#include "platform/pm/templates/pm_types.h"

/// Starts the window system on the current device; returns the anchor block (0 on failure).
HAB WinInitialize(ULONG flOptions);
/// Ends the window system: destroys every window and releases the device.
BOOL WinTerminate(HAB hab);
/// Creates the thread's message queue (cmsg 0: the default size).
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
/// Destroys the message queue.
BOOL WinDestroyMsgQueue(HMQ hmq);
/// Waits for the next message (drawing and reading the device meanwhile); FALSE on WM_QUIT.
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast);
/// Delivers a message taken by WinGetMsg to its window procedure.
MRESULT WinDispatchMsg(HAB hab, const QMSG* pqmsg);
/// Sends a message: calls the window procedure directly and returns its result.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
/// Posts a message to the queue; FALSE for an invalid window.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
/// Posts WM_QUIT, which makes WinGetMsg return FALSE.
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);

/// Starts (or restarts) timer idTimer of hwnd: WM_TIMER with the id is posted to hwnd every
/// dtTimeout milliseconds, when no other message is waiting (one at a time: a late timer is not
/// made up for). Returns idTimer, 0 for an invalid window or id 0.
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
/// Stops a timer of hwnd; FALSE when it was not running. Destroying the window stops its timers.
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

/// Registers a window class with its window procedure.
BOOL WinRegisterClass(HAB hab, PCSZ pszClass, PFNWP pfnWndProc, ULONG flStyle, ULONG cbData);
/// Creates a window; x, y, cx, cy in pixels relative to the parent. 0 on failure.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndBehind, ULONG id, PVOID pCtlData,
                     PVOID pPresParams);
/// Destroys a window and its children (WM_DESTROY to each).
BOOL WinDestroyWindow(HWND hwnd);
/// Whether hwnd names a live window.
BOOL WinIsWindow(HAB hab, HWND hwnd);
/// The child of hwndParent with the id, or 0.
HWND WinWindowFromID(HWND hwndParent, ULONG id);
/// A related window (QW_PARENT, QW_OWNER, ...).
HWND WinQueryWindow(HWND hwnd, LONG lCode);
/// Sends a message to the dialog item with the id (0 when there is none).
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
/// Sets the window text (the title of a frame).
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
/// Sets the text of a dialog item.
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
/// Copies at most cchBufferMax - 1 characters of the window text and a NUL; returns the length.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
/// The length of the window text.
LONG WinQueryWindowTextLength(HWND hwnd);
/// The text of a dialog item, as WinQueryWindowText.
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
/// The process and thread that own the window.
BOOL WinQueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid);
/// A window ULONG: QWL_STYLE gives the style.
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
/// A window USHORT: QWS_ID gives the id.
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
/// The default handling of every message.
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/// Shows or hides a window.
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
/// Enables or disables a window (a disabled window takes no input).
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinIsWindowVisible(HWND hwnd);
/// Moves, sizes, shows, hides, minimises, restores or activates a window (SWP_*).
BOOL WinSetWindowPos(HWND hwnd, HWND hwndBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
/// The window's rectangle in its own coordinates (0, 0, width, height), pixels.
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl);
/// Converts points between dialog units and pixels (fCalcWindowCoords TRUE: to pixels).
BOOL WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords);
/// Gives the keyboard focus to a window (activating its frame).
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus);
HWND WinQueryFocus(HWND hwndDesktop);
/// Activates a top-level window (and gives the focus to its saved focus window).
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);
HWND WinQueryActiveWindow(HWND hwndDesktop);
/// Marks the window to be drawn again.
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
/// Sounds the alarm (rings the terminal).
BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);

/// Reads a presentation parameter (id1, else id2) into pBuf; returns the bytes copied, 0 if
/// neither is set.
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pBuf,
                        ULONG fs);
/// Sets a presentation parameter.
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);

/// Creates a dialog from a template of module hmod (NULLHANDLE: the program's own) and sends
/// WM_INITDLG; returns the dialog window, hidden until processed, or 0.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
/// Runs a loaded dialog modally (the owner disabled meanwhile) until WinDismissDlg.
ULONG WinProcessDlg(HWND hwndDlg);
/// WinLoadDlg, WinProcessDlg, WinDestroyWindow; returns the dismiss result (DID_ERROR if the
/// template is missing).
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
/// Ends the modal loop of a dialog with a result; hides the dialog.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
/// The dialog manager's default handling (keyboard, WM_COMMAND and WM_CLOSE dismiss).
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

/// Loads a pointer (icon) resource, picking the image that fits the device; 0 if missing.
HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres);
/// Releases a loaded pointer.
BOOL WinDestroyPointer(HPOINTER hptr);
/// Draws a pointer with its lower left corner at (x, y).
BOOL WinDrawPointer(HPS hps, LONG x, LONG y, HPOINTER hptr, ULONG fs);

/// Adds an entry to the switch list shown by the Window List; returns its handle (0: failure).
HSWITCH WinAddSwitchEntry(const SWCNTRL* pswctl);
/// Removes a switch-list entry.
ULONG WinRemoveSwitchEntry(HSWITCH hsw);

/// The presentation space of one paint of hwnd (the rectangle to draw, in window coordinates).
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
/// A presentation space for drawing outside WM_PAINT.
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
/// Fills a rectangle (window coordinates) with a CLR_* colour.
BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor);
/// Draws text in a rectangle with DT_* flags; cchText -1: up to the NUL. Returns the characters
/// drawn.
LONG WinDrawText(HPS hps, LONG cchText, PCCH lpchText, PRECTL prcl, LONG clrFore, LONG clrBack,
                 ULONG flCmd);
