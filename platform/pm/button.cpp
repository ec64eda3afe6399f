// The push button: drawn with its mnemonic, the default emphasis and the focus; pressed with
// the space bar, a click, BM_CLICK, or by the dialog manager.

#include <algorithm>

#include "platform/pm/dialog.h"
#include "platform/pm/painter.h"
#include "platform/pm/pixel_painter.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {
namespace {

constexpr Rgb kFaceColor{236, 236, 236};  // on a terminal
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

// A label wider than the button's face inside its brackets: the label takes the whole face
// (the default emphasis in bold instead of brackets), and a label wider than that is cut so
// that its mnemonic stays in view.
void paintNarrowLabel(Painter& p, const MnemonicText& m, int width, int y, bool disabled,
                      bool emphasis, bool focused, Rgb face) {
  int size = static_cast<int>(m.shown.size());
  int n = std::min(size, width);
  int first = 0;
  if (m.mnemonic >= n) first = std::min(m.mnemonic - n / 2, size - n);
  int x = (width - n) / 2;
  Rgb fg = disabled ? kDisabledTextColor : kTextColor;
  for (int k = 0; k < n; ++k) {
    std::uint8_t attr = emphasis ? kBold : 0;
    if (first + k == m.mnemonic) attr |= kUnderline;
    p.glyph(x + k, y, m.shown[static_cast<std::size_t>(first + k)], fg, face, attr);
  }
  if (focused)
    p.cursor(m.mnemonic >= first && m.mnemonic < first + n ? x + m.mnemonic - first : x, y);
}

// In pixels: a bevelled face (the default button's with a dark ring around it), the label
// centred in the button's font with its mnemonic underlined, and the focus as a dotted
// rectangle inside the bevel.
void paintButtonPixels(PixelPainter& p, HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  const bool focused = s->focus() == hwnd;
  const bool disabled = (w->style & WS_DISABLED) != 0;
  const PixelRect whole{0, 0, p.width(), p.height()};
  const Rgb face = presColor(hwnd, PP_BACKGROUNDCOLOR).value_or(kDialogColor);
  const PixelRect inner =
      p.box(whole, hasDefaultEmphasis(hwnd) ? BoxType::DefaultRaised : BoxType::Raised);
  p.fill(inner, face);
  const MnemonicText m = parseMnemonic(w->text);
  const FontRequest font = fontOf(hwnd);
  const FontMetrics metrics = p.metrics(font);
  const int width = p.textWidth(font, m.shown);
  const int x = inner.x + (inner.width - width) / 2;
  const int y = inner.y + (inner.height - metrics.height()) / 2;
  p.text(x, y, m.shown, font, disabled ? kDisabledTextColor : kTextColor, m.mnemonic);
  if (focused) {
    p.dottedRect(PixelRect{inner.x + 2, inner.y + 2, inner.width - 4, inner.height - 4},
                 kTextColor);
  }
}

void paintButton(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  if (PixelPainter pixels(hps); pixels.valid()) {
    paintButtonPixels(pixels, hwnd);
    WinEndPaint(hps);
    return;
  }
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
  MnemonicText m = parseMnemonic(w->text);
  int y = (faceRows - 1) / 2;
  if (static_cast<int>(m.shown.size()) + 2 > width) {
    paintNarrowLabel(p, m, width, y, disabled, hasDefaultEmphasis(hwnd), focused, face);
    WinEndPaint(hps);
    return;
  }
  if (hasDefaultEmphasis(hwnd) && width >= 2) {
    p.glyph(0, (faceRows - 1) / 2, U'[', kTextColor, face, kBold);
    p.glyph(width - 1, (faceRows - 1) / 2, U']', kTextColor, face, kBold);
  }
  int room = std::max(width - 2, 0);
  int n = std::min(static_cast<int>(m.shown.size()), room);
  int x = 1 + (room - n) / 2;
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
