// The push button: drawn with its mnemonic, the default emphasis and the focus; pressed with
// the space bar, a click, BM_CLICK, or by the dialog manager.

#include <algorithm>

#include "platform/pm/dialog.h"
#include "platform/pm/painter.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {
namespace {

constexpr Rgb kFaceColor{236, 236, 236};
constexpr Rgb kFocusFaceColor{170, 200, 255};
constexpr Rgb kShadowColor{96, 96, 96};

// Whether the button shows the default emphasis: the focused push button has it, else the
// BS_DEFAULT one.
bool hasDefaultEmphasis(HWND hwnd) {
  System* s = currentSystem();
  HWND focus = s->focus();
  Window* w = s->window(hwnd);
  Window* f = s->window(focus);
  if (f != nullptr && f->parent == w->parent && f->className == WC_BUTTON) return focus == hwnd;
  return (w->style & BS_DEFAULT) != 0;
}

void paintButton(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  Painter p(hps);
  int width = p.width(), height = p.height();
  bool focused = s->focus() == hwnd;
  bool disabled = (w->style & WS_DISABLED) != 0;
  int faceRows = height > 1 ? height - 1 : 1;
  Rgb face = focused ? kFocusFaceColor : kFaceColor;
  p.fill(0, 0, width, faceRows, face);
  if (height > 1) {
    Rgb under = presColor(w->parent, PP_BACKGROUNDCOLOR).value_or(kDialogColor);
    p.fill(0, faceRows, width, 1, under);
    for (int x = 1; x < width; ++x) p.glyph(x, faceRows, U'▀', kShadowColor, under);
  }
  if (hasDefaultEmphasis(hwnd) && width >= 2) {
    p.glyph(0, (faceRows - 1) / 2, U'[', kTextColor, face, kBold);
    p.glyph(width - 1, (faceRows - 1) / 2, U']', kTextColor, face, kBold);
  }
  MnemonicText m = parseMnemonic(w->text);
  int room = std::max(width - 2, 0);
  int n = std::min(static_cast<int>(m.shown.size()), room);
  int x = 1 + (room - n) / 2;
  int y = (faceRows - 1) / 2;
  p.text32(x, y, m.shown, disabled ? kDisabledTextColor : kTextColor, face, m.mnemonic, n);
  if (focused) p.cursor(m.mnemonic >= 0 && m.mnemonic < n ? x + m.mnemonic : x, y);
  WinEndPaint(hps);
}

}  // namespace

MRESULT EXPENTRY buttonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  switch (msg) {
    case WM_PAINT:
      paintButton(hwnd);
      return nullptr;
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_BUTTON | DLGC_PUSHBUTTON |
                        ((w->style & BS_DEFAULT) != 0 ? DLGC_DEFAULT : 0));
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      bool space = ((fs & KC_VIRTUALKEY) != 0 && SHORT2FROMMP(mp2) == VK_SPACE) ||
                   ((fs & KC_CHAR) != 0 && SHORT1FROMMP(mp2) == ' ');
      if (space && (fs & (KC_KEYUP | KC_ALT | KC_CTRL)) == 0) {
        pressButton(hwnd);
        return MRFROMLONG(TRUE);
      }
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_BUTTON1DOWN:
      if ((w->style & BS_NOPOINTERFOCUS) == 0) s->setFocus(hwnd);
      pressButton(hwnd);
      return MRFROMLONG(TRUE);
    case BM_CLICK:
      pressButton(hwnd);
      return nullptr;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace volsum::pm
