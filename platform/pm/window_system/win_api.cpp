// The window, message and queue calls over the window system.

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/pm/window_system/dialog_layout.h"
#include "platform/pm/window_system/frame.h"
#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/shell.h"

using volsum::pm::currentSystem;
using volsum::pm::System;
using volsum::pm::Window;

namespace {

// There is one current system at a time, so a fixed nonzero value serves as its handle, and
// another one as the handle of its queue.
constexpr HAB kAnchor = 0x0A0B;
constexpr HMQ kQueue = 0x0C0D;

// Null means no system or no such window. A caller that got a window back can therefore use
// currentSystem() without checking it again.
Window* win(HWND hwnd) {
  System* s = currentSystem();
  return s == nullptr ? nullptr : s->window(hwnd);
}

}  // namespace

namespace {

// Ctrl+W opens the Window List; the active frame's own keys (Alt+F4, F10, ...) come next.
bool shellKey(HWND active, const volsum::pm::KeyEvent& key) {
  using volsum::pm::Key;
  // The letter is compared in lower case, so Shift or Caps Lock makes no difference, while Alt
  // rules the shortcut out. It works without an active window; the frame keys below need one.
  if (key.key == Key::Char && key.ctrl && !key.alt && volsum::pm::lowerAscii(key.ch) == U'w') {
    volsum::pm::openWindowList();
    return true;
  }
  return active != 0 && volsum::pm::frameAccelerator(active, key);
}

}  // namespace

HAB WinInitialize(ULONG) {
  // A repeated call returns the same anchor and takes no new device. Calls are not counted, so the
  // first WinTerminate ends the system.
  if (currentSystem() != nullptr) return kAnchor;
  auto device = volsum::pm::takeDevice();
  if (device == nullptr) return NULLHANDLE;
  // Through these hooks the system reaches the focus memory, the shell's keys and the dialog
  // layouts.
  volsum::pm::SystemHooks hooks;
  hooks.rememberFocus = volsum::pm::rememberFocus;
  hooks.savedFocus = volsum::pm::savedFocus;
  hooks.shellKey = shellKey;
  hooks.forget = volsum::pm::forgetDialogLayout;
  volsum::pm::setCurrentSystem(new System(std::move(device), hooks));
  return kAnchor;
}

BOOL WinTerminate(HAB hab) {
  System* s = currentSystem();
  if (s == nullptr || hab != kAnchor) return FALSE;
  delete s;  // windows still reach the system while they are destroyed
  volsum::pm::setCurrentSystem(nullptr);
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG) { return hab == kAnchor && currentSystem() ? kQueue : 0; }
BOOL WinDestroyMsgQueue(HMQ hmq) { return hmq == kQueue ? TRUE : FALSE; }

// The window and message filters are ignored: the next message is delivered whatever it is. FALSE,
// which ends a message loop, also comes back when there is no system.
BOOL WinGetMsg(HAB, PQMSG pqmsg, HWND, ULONG, ULONG) {
  System* s = currentSystem();
  if (s == nullptr || pqmsg == nullptr) return FALSE;
  return s->getMessage(*pqmsg) ? TRUE : FALSE;
}

MRESULT WinDispatchMsg(HAB, const QMSG* pqmsg) {
  System* s = currentSystem();
  if (s == nullptr || pqmsg == nullptr) return nullptr;
  return s->send(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  System* s = currentSystem();
  return s == nullptr ? nullptr : s->send(hwnd, msg, mp1, mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  System* s = currentSystem();
  return s != nullptr && s->post(hwnd, msg, mp1, mp2) ? TRUE : FALSE;
}

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2) {
  System* s = currentSystem();
  if (s == nullptr || hmq != kQueue) return FALSE;
  // Window 0 marks a message that belongs to the queue and not to a window.
  return s->post(0, msg, mp1, mp2) ? TRUE : FALSE;
}

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
  System* s = currentSystem();
  // The timer's id doubles as the success value, so 0 can only mean failure.
  return s != nullptr && s->startTimer(hwnd, idTimer, dtTimeout) ? idTimer : 0;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer) {
  System* s = currentSystem();
  return s != nullptr && s->stopTimer(hwnd, idTimer) ? TRUE : FALSE;
}

BOOL WinRegisterClass(HAB, PCSZ pszClass, PFNWP pfnWndProc, ULONG, ULONG) {
  System* s = currentSystem();
  if (s == nullptr || pszClass == nullptr || pfnWndProc == nullptr) return FALSE;
  s->registerClass(pszClass, pfnWndProc);
  return TRUE;
}

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND, ULONG id, PVOID pCtlData, PVOID) {
  System* s = currentSystem();
  if (s == nullptr || pszClass == nullptr) return 0;
  return s->create(hwndParent, pszClass, pszName == nullptr ? "" : pszName, flStyle, x, y, cx, cy,
                   hwndOwner, static_cast<USHORT>(id), pCtlData, nullptr);
}

BOOL WinDestroyWindow(HWND hwnd) {
  System* s = currentSystem();
  // The desktop and unknown handles are turned away before anything is destroyed.
  if (s == nullptr || s->window(hwnd) == nullptr || hwnd == HWND_DESKTOP) return FALSE;
  s->destroy(hwnd);
  return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd) { return win(hwnd) != nullptr ? TRUE : FALSE; }

// Searches direct children only, from the bottom of the stack upwards, so with duplicate ids the
// lowest window wins.
HWND WinWindowFromID(HWND hwndParent, ULONG id) {
  Window* p = win(hwndParent);
  if (p == nullptr) return 0;
  for (HWND child : p->children) {
    Window* c = win(child);
    if (c != nullptr && c->id == id) return child;
  }
  return 0;
}

// Children are stored bottom to top, which turns the directions round: QW_NEXT, the window below,
// is the previous element. With children 10, 11, 12 the top is 12, the next after 12 is 11, and
// the one before 12 is 0, meaning none.
HWND WinQueryWindow(HWND hwnd, LONG lCode) {
  Window* w = win(hwnd);
  if (w == nullptr) return 0;
  if (lCode == QW_PARENT) return w->parent;
  if (lCode == QW_OWNER) return w->owner;
  Window* p = win(w->parent);
  if (lCode == QW_TOP || lCode == QW_BOTTOM) {
    if (w->children.empty()) return 0;
    return lCode == QW_TOP ? w->children.back() : w->children.front();
  }
  if (p == nullptr) return 0;
  auto it = std::find(p->children.begin(), p->children.end(), hwnd);
  if (lCode == QW_NEXT) return it == p->children.begin() ? 0 : *std::prev(it);
  if (lCode == QW_PREV) return std::next(it) == p->children.end() ? 0 : *std::next(it);
  return 0;
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  return item == 0 ? nullptr : WinSendMsg(item, msg, mp1, mp2);
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
  Window* w = win(hwnd);
  if (w == nullptr) return FALSE;
  // The text is stored before WM_SETWINDOWPARAMS goes out, so the window procedure already finds
  // the new one. A null text counts as empty.
  w->text = pszText == nullptr ? "" : pszText;
  currentSystem()->send(hwnd, WM_SETWINDOWPARAMS, MPVOID, MPVOID);
  currentSystem()->invalidate();
  return TRUE;
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  return item == 0 ? FALSE : WinSetWindowText(item, pszText);
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  Window* w = win(hwnd);
  if (w == nullptr || pchBuffer == nullptr || cchBufferMax <= 0) return 0;
  // One byte is kept for the terminator: "Quit" read into a buffer of 4 becomes "Qui" and the
  // result is 3. The cut counts bytes, not characters.
  std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(cchBufferMax - 1));
  std::memcpy(pchBuffer, w->text.data(), n);
  pchBuffer[n] = '\0';
  return static_cast<LONG>(n);
}

LONG WinQueryWindowTextLength(HWND hwnd) {
  Window* w = win(hwnd);
  return w == nullptr ? 0 : static_cast<LONG>(w->text.size());
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  // A missing item still leaves an empty string, so the caller does not read an uninitialised
  // buffer.
  if (item == 0) {
    if (pchBuffer != nullptr && cchBufferMax > 0) pchBuffer[0] = '\0';
    return 0;
  }
  return static_cast<ULONG>(WinQueryWindowText(item, cchBufferMax, pchBuffer));
}

BOOL WinQueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid) {
  if (win(hwnd) == nullptr) return FALSE;
  if (ppid != nullptr) *ppid = static_cast<PID>(getpid());
  // Every window reports thread 1; only the process id is real.
  if (ptid != nullptr) *ptid = 1;
  return TRUE;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
  Window* w = win(hwnd);
  // Only the style can be queried; other indexes read as 0, the same as an unknown window.
  return w != nullptr && index == QWL_STYLE ? w->style : 0;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
  Window* w = win(hwnd);
  return w != nullptr && index == QWS_ID ? w->id : USHORT{0};
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  System* s = currentSystem();
  Window* w = win(hwnd);
  if (s == nullptr || w == nullptr) return nullptr;
  switch (msg) {
    case WM_PAINT: {
      HPS hps = WinBeginPaint(hwnd, 0, nullptr);
      WinEndPaint(hps);
      return nullptr;
    }
    case WM_CHAR:
      // Keys a control does not use go on to the dialog (or window) it sits in.
      if (!volsum::pm::isFrame(hwnd) && w->parent != HWND_DESKTOP && w->parent != 0) {
        return s->send(w->parent, msg, mp1, mp2);
      }
      return MRFROMLONG(FALSE);
    case WM_QUERYDLGCODE:
      return MRFROMLONG(0);
    case WM_CLOSE:
      // Posted, not sent, so that the message loop ends from its own queue and not in the middle
      // of this call.
      WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
      return nullptr;
    case WM_SETICON:
    case WM_QUERYICON:
      return nullptr;
    default:
      return nullptr;
  }
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
  // The zeros are placeholders: without SWP_MOVE and SWP_SIZE the position and size arguments are
  // not read.
  return WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
  Window* w = win(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP) return FALSE;
  // Holds whether the window was enabled before. WM_ENABLE goes out only on a real change, so
  // disabling a disabled window sends nothing.
  bool was = (w->style & WS_DISABLED) == 0;
  if (fEnable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
  }
  if (was != (fEnable != 0)) currentSystem()->send(hwnd, WM_ENABLE, MPFROMLONG(fEnable), MPVOID);
  currentSystem()->invalidate();
  return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd) {
  Window* w = win(hwnd);
  return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL WinIsWindowVisible(HWND hwnd) {
  System* s = currentSystem();
  return s != nullptr && s->window(hwnd) != nullptr && s->shown(hwnd) ? TRUE : FALSE;
}

// Applies the requested changes in a fixed order: minimise or restore, move, size, show or hide,
// then stacking and activation. Minimising, restoring, stacking and activating concern only
// children of the desktop and are skipped for others.
BOOL WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  System* s = currentSystem();
  Window* w = win(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP) return FALSE;
  bool top = w->parent == HWND_DESKTOP;
  if ((fl & SWP_MINIMIZE) != 0 && top) {
    // Takes the same route as the menu's Minimize command, so the frame's procedure handles both.
    WinSendMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  }
  if ((fl & SWP_RESTORE) != 0 && top) volsum::pm::restoreFrame(hwnd);
  if ((fl & SWP_MOVE) != 0) {
    w->x = x;
    w->y = y;
    s->send(hwnd, WM_MOVE, MPVOID, MPVOID);
  }
  if ((fl & SWP_SIZE) != 0) {
    // A negative extent is stored as 0.
    w->cx = std::max<LONG>(cx, 0);
    w->cy = std::max<LONG>(cy, 0);
    s->send(hwnd, WM_SIZE, MPVOID, MPFROM2SHORT(cx, cy));
  }
  // The style test keeps WM_SHOW to real changes: showing a visible window sends nothing, and
  // likewise for hiding below.
  if ((fl & SWP_SHOW) != 0 && (w->style & WS_VISIBLE) == 0) {
    w->style |= WS_VISIBLE;
    s->send(hwnd, WM_SHOW, MPFROMLONG(TRUE), MPVOID);
  }
  if ((fl & SWP_HIDE) != 0 && (w->style & WS_VISIBLE) != 0) {
    w->style &= ~WS_VISIBLE;
    s->send(hwnd, WM_SHOW, MPFROMLONG(FALSE), MPVOID);
    // The style bit is already cleared here. A hidden active window hands activation on, and if
    // hiding a child took the focused window out of sight, the focus moves to the top-level window
    // around it, so keys do not go to something invisible.
    if (top && s->active() == hwnd) s->activateNext(hwnd);
    if (!top && s->focus() != 0 && !s->shown(s->focus())) s->setFocus(s->topLevel(hwnd));
  }
  // The window to insert behind is not looked at, so SWP_ZORDER can only raise a window to the
  // top.
  if ((fl & SWP_ZORDER) != 0 && top) s->bringToTop(hwnd);
  if ((fl & SWP_ACTIVATE) != 0 && top) s->activate(hwnd);
  s->invalidate();
  return TRUE;
}

// The rectangle is in the window's own coordinates: left and bottom are 0, right and top are its
// width and height.
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl) {
  Window* w = win(hwnd);
  if (w == nullptr || prcl == nullptr) return FALSE;
  *prcl = RECTL{0, 0, w->cx, w->cy};
  return TRUE;
}

// One dialog unit is two pixels in both directions, so a 40 by 14 button becomes 80 by 28. The way
// back is an integer division and loses odd pixels: 5 becomes 2, which maps to 4.
BOOL WinMapDlgPoints(HWND, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords) {
  if (prgwptl == nullptr) return FALSE;
  for (ULONG i = 0; i < cwpt; ++i) {
    if (fCalcWindowCoords) {
      prgwptl[i].x *= 2;
      prgwptl[i].y *= 2;
    } else {
      prgwptl[i].x /= 2;
      prgwptl[i].y /= 2;
    }
  }
  return TRUE;
}

BOOL WinSetFocus(HWND, HWND hwndSetFocus) {
  System* s = currentSystem();
  if (s == nullptr) return FALSE;
  // HWND_DESKTOP is accepted without a lookup; other handles must name a living window.
  if (hwndSetFocus != HWND_DESKTOP && s->window(hwndSetFocus) == nullptr) return FALSE;
  s->setFocus(hwndSetFocus);
  return TRUE;
}

HWND WinQueryFocus(HWND) {
  System* s = currentSystem();
  return s == nullptr ? 0 : s->focus();
}

BOOL WinSetActiveWindow(HWND, HWND hwnd) {
  System* s = currentSystem();
  if (s == nullptr || s->window(hwnd) == nullptr) return FALSE;
  s->activate(hwnd);
  return TRUE;
}

HWND WinQueryActiveWindow(HWND) {
  System* s = currentSystem();
  return s == nullptr ? 0 : s->active();
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL*, BOOL) {
  System* s = currentSystem();
  // The rectangle is ignored and the system as a whole is marked for redrawing. 0 is accepted like
  // the desktop, but an unknown window is refused.
  if (s == nullptr || (hwnd != HWND_DESKTOP && hwnd != 0 && s->window(hwnd) == nullptr)) {
    return FALSE;
  }
  s->invalidate();
  return TRUE;
}

BOOL WinAlarm(HWND, ULONG) {
  volsum::pm::ringBell(880, 100);
  return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pBuf,
                        ULONG fs) {
  // Climbs from the window towards the desktop, trying id1 and then id2 on each level. A nearer
  // window therefore wins over the order of the ids: its id2 is taken before the parent's id1. The
  // desktop's own parameters are not consulted.
  for (Window* w = win(hwnd); w != nullptr && w->hwnd != HWND_DESKTOP; w = win(w->parent)) {
    for (ULONG id : {id1, id2}) {
      if (id == 0) continue;
      auto it = w->presParams.find(id);
      if (it == w->presParams.end()) continue;
      if (pulId != nullptr) *pulId = id;
      // Returns the number of bytes copied, not the stored size: a 9-byte value read into a 4-byte
      // buffer gives 4.
      ULONG n = std::min<ULONG>(cbBuf, static_cast<ULONG>(it->second.size()));
      if (pBuf != nullptr && n > 0) std::memcpy(pBuf, it->second.data(), n);
      return n;
    }
    // Without inheritance the search ends after the window itself.
    if ((fs & QPF_NOINHERIT) != 0) break;
  }
  return 0;
}

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam) {
  Window* w = win(hwnd);
  // A null pointer is allowed with length 0 and stores an empty value, which ends a later search
  // at this window with a result of 0.
  if (w == nullptr || (pbParam == nullptr && cbParam > 0)) return FALSE;
  auto* bytes = static_cast<const std::uint8_t*>(pbParam);
  // The bytes are copied and replace an earlier value, so the caller's buffer may go away after
  // the call. They are in place before WM_PRESPARAMCHANGED tells the window which id changed.
  w->presParams[id] = std::vector<std::uint8_t>(bytes, bytes + cbParam);
  currentSystem()->send(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), MPVOID);
  currentSystem()->invalidate();
  return TRUE;
}
