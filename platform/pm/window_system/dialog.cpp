// Dialogs: creation from templates, the modal loop, dismissal, and the dialog manager's
// default handling (keyboard navigation, mnemonics, Enter, Esc, F1, WM_COMMAND, WM_CLOSE).

#include "platform/pm/window_system/dialog.h"

#include <algorithm>

#include "platform/pm/window_system/dialog_layout.h"
#include "platform/pm/window_system/dialog_scroll.h"
#include "platform/pm/window_system/frame.h"
#include "platform/pm/window_system/frame_desktop.h"
#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/pm_win.h"

namespace volsum::pm {
namespace {

// The dialog's own controls in template order (the frame controls left out).
std::vector<HWND> dialogItems(HWND dialog) {
  std::vector<HWND> out;
  System* s = currentSystem();
  Window* w = s->window(dialog);
  if (w == nullptr) return out;
  for (HWND child : w->children) {
    Window* c = s->window(child);
    // Items are told apart by identifier alone: a template item numbered FID_SYSMENU or above
    // would drop out of Tab, arrow, Enter and mnemonic handling. The result is a copy in child
    // order, so callers can move the focus while walking it.
    if (c != nullptr && c->id < FID_SYSMENU) out.push_back(child);
  }
  return out;
}

// The style bits rule out hidden and disabled windows first; after that the control itself decides
// through its dialog code, where statics and menus refuse. A control that answers 0 counts as
// focusable.
bool canFocus(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  if (w == nullptr || (w->style & WS_VISIBLE) == 0 || (w->style & WS_DISABLED) != 0) return false;
  return (dialogCode(hwnd) & (DLGC_STATIC | DLGC_MENU)) == 0;
}

// Two passes: a visible, enabled tab stop wins even when another focusable item comes before it,
// and only without one does the first focusable item do. Gives 0 when nothing can take the focus.
HWND firstTabStop(HWND dialog) {
  System* s = currentSystem();
  for (HWND item : dialogItems(dialog)) {
    if ((s->window(item)->style & WS_TABSTOP) != 0 && canFocus(item)) return item;
  }
  for (HWND item : dialogItems(dialog)) {
    if (canFocus(item)) return item;
  }
  return 0;
}

// Tab and Shift+Tab: the next or previous focusable WS_TABSTOP item, wrapping around.
void moveTab(HWND dialog, int step) {
  System* s = currentSystem();
  std::vector<HWND> items = dialogItems(dialog);
  int n = static_cast<int>(items.size());
  if (n == 0) return;
  auto it = std::find(items.begin(), items.end(), s->focus());
  // With the focus outside the items, the start lies just past one end, so the first step lands on
  // item 0 going forward (-1 + 1) or on item n - 1 going back (n - 1).
  int start = it == items.end() ? (step > 0 ? -1 : n) : static_cast<int>(it - items.begin());
  for (int k = 1; k <= n; ++k) {
    // The remainder of a negative number is negative in C++, hence the added n: with n = 5, start
    // 0 and step -1, -1 % 5 is -1, plus 5 gives 4, the last item. As k runs up to n, the starting
    // item is tried last.
    int i = ((start + step * k) % n + n) % n;
    HWND item = items[static_cast<std::size_t>(i)];
    if ((s->window(item)->style & WS_TABSTOP) != 0 && canFocus(item)) {
      s->setFocus(item);
      return;
    }
  }
}

// The arrow keys: the next or previous focusable item of the focus's group, wrapping.
void moveInGroup(HWND dialog, int step) {
  System* s = currentSystem();
  std::vector<HWND> items = dialogItems(dialog);
  auto it = std::find(items.begin(), items.end(), s->focus());
  if (it == items.end()) return;
  int current = static_cast<int>(it - items.begin());
  // WS_GROUP marks the first item of a group, so the group is the half-open range from the nearest
  // marked item at or before the focus to the next marked one. With marks on items 2 and 5 and the
  // focus on 3, first is 2 and last is 5.
  int first = current;
  while (first > 0 && (s->window(items[static_cast<std::size_t>(first)])->style & WS_GROUP) == 0) {
    --first;
  }
  int last = current + 1;
  while (last < static_cast<int>(items.size()) &&
         (s->window(items[static_cast<std::size_t>(last)])->style & WS_GROUP) == 0) {
    ++last;
  }
  int n = last - first;
  for (int k = 1; k < n; ++k) {
    // Wraps inside the group by counting from first: in the range 2 to 5 (n = 3), a step of 1 from
    // item 4 gives (2 + 1) % 3 = 0, which is item 2.
    int i = first + (((current - first) + step * k) % n + n) % n;
    if (canFocus(items[static_cast<std::size_t>(i)])) {
      s->setFocus(items[static_cast<std::size_t>(i)]);
      return;
    }
  }
}

bool isPushButton(HWND hwnd) { return (dialogCode(hwnd) & DLGC_PUSHBUTTON) != 0; }

// A push button that has the focus takes Enter ahead of the default button. The topLevel test
// keeps a focus in some other window from being pressed on this dialog's behalf.
void pressEnter(HWND dialog) {
  System* s = currentSystem();
  HWND focus = s->focus();
  if (focus != 0 && s->topLevel(focus) == dialog && isPushButton(focus) && canFocus(focus)) {
    pressButton(focus);
    return;
  }
  for (HWND item : dialogItems(dialog)) {
    if ((dialogCode(item) & DLGC_DEFAULT) != 0 && canFocus(item)) {
      pressButton(item);
      return;
    }
  }
}

// Alt+letter, or the plain letter while a button has the focus.
bool pressMnemonic(HWND dialog, char32_t ch) {
  System* s = currentSystem();
  std::vector<HWND> items = dialogItems(dialog);
  char32_t wanted = lowerAscii(ch);
  for (std::size_t i = 0; i < items.size(); ++i) {
    Window* w = s->window(items[i]);
    // Skipping hidden and disabled items here lets a later item with the same letter answer
    // instead.
    if ((w->style & WS_VISIBLE) == 0 || (w->style & WS_DISABLED) != 0) continue;
    if (mnemonicOf(w->text) != wanted) continue;
    ULONG code = dialogCode(items[i]);
    if ((code & DLGC_BUTTON) != 0) {
      s->setFocus(items[i]);
      pressButton(items[i]);
      return true;
    }
    if ((code & DLGC_STATIC) != 0) {
      // A label gives the focus to the item that follows it.
      for (std::size_t k = i + 1; k < items.size(); ++k) {
        if (canFocus(items[k])) {
          s->setFocus(items[k]);
          return true;
        }
      }
      // The first matching label settles the search: with nothing focusable after it the letter
      // counts as unused, and later items with the same mnemonic are not tried.
      return false;
    }
    if (canFocus(items[i])) {
      s->setFocus(items[i]);
      return true;
    }
  }
  return false;
}

bool dialogKey(HWND dialog, MPARAM mp1, MPARAM mp2) {
  System* s = currentSystem();
  USHORT fs = SHORT1FROMMP(mp1);
  if ((fs & KC_KEYUP) != 0) return false;
  // A minimised dialog is its icon: its items take no keys until it is restored.
  if ((s->window(dialog)->style & WS_MINIMIZED) != 0) return false;
  // Each half of mp2 is read only when its flag is set. Otherwise it becomes 0, which matches no
  // case below and fails the test for a printable character.
  USHORT vkey = (fs & KC_VIRTUALKEY) != 0 ? SHORT2FROMMP(mp2) : USHORT{0};
  USHORT chr = (fs & KC_CHAR) != 0 ? SHORT1FROMMP(mp2) : USHORT{0};
  bool alt = (fs & KC_ALT) != 0, ctrl = (fs & KC_CTRL) != 0;
  // Keys the focused item left alone page through the dialog's list box.
  if (!alt && scrollDialogList(dialog, vkey, ctrl)) return true;
  switch (vkey) {
    case VK_TAB:
      moveTab(dialog, 1);
      return true;
    case VK_BACKTAB:
      moveTab(dialog, -1);
      return true;
    case VK_LEFT:
    case VK_UP:
      moveInGroup(dialog, -1);
      return true;
    case VK_RIGHT:
    case VK_DOWN:
      moveInGroup(dialog, 1);
      return true;
    case VK_NEWLINE:
    case VK_ENTER:
      pressEnter(dialog);
      return true;
    case VK_ESC:
      // Posting a command instead of dismissing here lets the dialog procedure see the cancel
      // first and keep the dialog open if it wants to.
      s->post(dialog, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
      return true;
    case VK_F1:
      s->post(dialog, WM_HELP, MPFROMSHORT(0), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
      return true;
    default:
      break;
  }
  if (chr > U' ' && !ctrl) {
    HWND focus = s->focus();
    // A plain letter must stay text while, say, an entry field has the focus, so it works as a
    // mnemonic only on a button, on the dialog itself or with no focus. With Alt it works from
    // anywhere.
    bool plainAllowed = focus == dialog || focus == 0 || (dialogCode(focus) & DLGC_BUTTON) != 0;
    if (alt || plainAllowed) return pressMnemonic(dialog, chr);
  }
  return false;
}

}  // namespace

// Having dialog state is not enough: WinLoadDlg sets the flag once the frame exists, and
// WinProcessDlg and WinDismissDlg refuse windows without it.
bool isDialog(HWND hwnd) {
  DialogState* d = dialogState(hwnd);
  return d != nullptr && d->isDialog;
}

ULONG dialogCode(HWND hwnd) {
  return LONGFROMMR(WinSendMsg(hwnd, WM_QUERYDLGCODE, MPVOID, MPVOID));
}

// The message is posted, not sent, so the dialog procedure runs from the message loop after the
// key or click has been dealt with.
void pressButton(HWND button) {
  System* s = currentSystem();
  Window* w = s->window(button);
  if (w == nullptr || (w->style & WS_DISABLED) != 0) return;
  HWND owner = w->owner != 0 ? w->owner : w->parent;
  if ((w->style & BS_HELP) != 0) {
    s->post(owner, WM_HELP, MPFROMSHORT(w->id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  } else {
    s->post(owner, WM_COMMAND, MPFROMSHORT(w->id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  }
}

}  // namespace volsum::pm

using volsum::pm::currentSystem;
using volsum::pm::System;

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams) {
  System* s = currentSystem();
  const volsum::pm::ResourceSet* resources = volsum::pm::programResources();
  if (s == nullptr || hmod != NULLHANDLE || resources == nullptr) return 0;
  auto found = resources->dialogs.find(static_cast<USHORT>(idDlg));
  if (found == resources->dialogs.end()) return 0;
  const volsum::pm::DialogTemplate& t = found->second;
  volsum::pm::FrameCreate create{t.frameFlags};
  HWND parent = hwndParent == 0 ? HWND_DESKTOP : hwndParent;
  const volsum::pm::DialogGeometry g = s->frameDesktop().layoutDialog(t, parent, hwndOwner);
  // Created without WS_VISIBLE so that the dialog is not seen while it is being filled;
  // WinProcessDlg shows it.
  HWND frame = s->create(parent, WC_FRAME, t.title, t.style & ~WS_VISIBLE, g.frame.x, g.frame.y,
                         g.frame.cx, g.frame.cy, hwndOwner, t.id, &create, &t.presParams);
  if (frame == 0) return 0;
  volsum::pm::dialogState(frame)->isDialog = true;
  std::vector<HWND> items;
  for (std::size_t i = 0; i < t.controls.size(); ++i) {
    const volsum::pm::ControlTemplate& c = t.controls[i];
    // Boxes and controls are matched by index, so layoutDialog has to return one box per template
    // control in template order.
    const volsum::pm::PixelBox& box = g.controls[i];
    HWND item =
        s->create(frame, c.className, c.text, c.style, box.x, box.y, box.cx, box.cy, frame, c.id,
                  c.controlData.empty() ? nullptr : c.controlData.data(), &c.presParams);
    if (item == 0) {
      s->destroy(frame);
      return 0;
    }
    items.push_back(item);
  }
  volsum::pm::rememberDialogLayout(frame, t, std::move(items));
  volsum::pm::Window* w = s->window(frame);
  // Installed only after the items exist, so pfnDlgProc can reach all of them by WM_INITDLG and
  // does not see the messages of the frame's creation.
  w->proc = pfnDlgProc != nullptr ? pfnDlgProc : WinDefDlgProc;
  HWND focus = t.focusId != 0 ? WinWindowFromID(frame, t.focusId) : 0;
  if (focus == 0) focus = volsum::pm::firstTabStop(frame);
  MRESULT handled = s->send(frame, WM_INITDLG, MPFROMHWND(focus), MPFROMP(pCreateParams));
  // The dialog procedure may have destroyed the dialog during WM_INITDLG.
  if (s->window(frame) == nullptr) return 0;
  // A zero reply accepts the proposed focus. A nonzero one means the procedure chose its own,
  // which is kept unless none was saved.
  if (handled == nullptr || volsum::pm::savedFocus(frame) == 0) {
    volsum::pm::rememberFocus(frame, focus);
  }
  return frame;
}

// Runs the dialog until it is dismissed and returns the dismissal's result, or DID_ERROR when the
// window is no dialog, is destroyed meanwhile or the input ends. The window is hidden afterwards,
// not destroyed.
ULONG WinProcessDlg(HWND hwndDlg) {
  System* s = currentSystem();
  if (s == nullptr || !volsum::pm::isDialog(hwndDlg)) return DID_ERROR;
  volsum::pm::DialogState* state = volsum::pm::dialogState(hwndDlg);
  volsum::pm::Window* w = s->window(hwndDlg);
  HWND owner = w->owner;
  bool disabledOwner = false;
  // Only an owner that was enabled is disabled and later enabled again, so one that was already
  // disabled stays so.
  if (owner != 0 && owner != HWND_DESKTOP && WinIsWindowEnabled(owner)) {
    WinEnableWindow(owner, FALSE);
    disabledOwner = true;
  }
  // Shown where the template puts it, moved down just enough to bring the title bar onto the
  // screen when the screen is too low for it (cutting off the bottom when it must).
  LONG deskHeight = s->desktopHeight();
  // y counts from the bottom: on a desktop 400 high, a dialog with y = 150 and cy = 300 would
  // reach 450, so y becomes 100. With cy = 450 it becomes -50 and the lower edge is cut off.
  if (w->parent == HWND_DESKTOP && w->y + w->cy > deskHeight) w->y = deskHeight - w->cy;
  WinShowWindow(hwndDlg, TRUE);
  s->activate(hwndDlg);
  ULONG result = DID_ERROR;
  for (;;) {
    // Fetched anew on each pass, since the message just dispatched may have destroyed the dialog
    // and its state.
    state = volsum::pm::dialogState(hwndDlg);
    if (state == nullptr) break;  // destroyed meanwhile
    if (state->dismissed) {       // also when dismissed already at WM_INITDLG
      result = state->result;
      state->dismissed = false;  // the dialog may be processed again
      break;
    }
    QMSG msg;
    if (!WinGetMsg(0, &msg, 0, 0, 0)) break;  // the input has ended: the dialog gives up
    WinDispatchMsg(0, &msg);
  }
  // The owner is enabled before it is activated. Each handle is checked again because message
  // handlers may have destroyed either window.
  if (disabledOwner && s->window(owner) != nullptr) WinEnableWindow(owner, TRUE);
  if (s->window(hwndDlg) != nullptr) WinShowWindow(hwndDlg, FALSE);
  if (owner != 0 && owner != HWND_DESKTOP && s->window(owner) != nullptr) s->activate(owner);
  return result;
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams) {
  HWND dialog = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
  if (dialog == 0) return DID_ERROR;
  ULONG result = WinProcessDlg(dialog);
  // Nothing can be read from the items after this, so the dialog procedure has to collect its
  // values before the loop ends.
  WinDestroyWindow(dialog);
  return result;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
  volsum::pm::DialogState* state = volsum::pm::dialogState(hwndDlg);
  if (state == nullptr || !state->isDialog) return FALSE;
  // Only leaves a mark and hides the window; WinProcessDlg notices after the current message
  // returns. A second call before then replaces the result.
  state->dismissed = true;
  state->result = usResult;
  WinShowWindow(hwndDlg, FALSE);
  return TRUE;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CHAR:
      if (volsum::pm::dialogKey(hwndDlg, mp1, mp2)) return MRFROMLONG(TRUE);
      return MRFROMLONG(FALSE);
    case WM_COMMAND:
      // A command that gets this far closes the dialog with its identifier as the result, so a
      // procedure that wants to stay open must handle that command itself.
      WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
      return nullptr;
    case WM_CLOSE:
      WinDismissDlg(hwndDlg, DID_CANCEL);
      return nullptr;
    case WM_INITDLG:
    case WM_HELP:
      // For WM_INITDLG, FALSE tells WinLoadDlg to use the focus it proposed.
      return MRFROMLONG(FALSE);
    default:
      return volsum::pm::frameProc(hwndDlg, msg, mp1, mp2);
  }
}
