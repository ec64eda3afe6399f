// The push button: drawn with its mnemonic, the default emphasis and the focus; pressed with
// the space bar, a click, BM_CLICK, or by the dialog manager.

#include <algorithm>

#include "platform/pm/window_system/dialog.h"
#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {
namespace {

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

// A label wider than the face: the label takes the whole face (the default emphasis in bold
// instead of the box's own), and a label wider than that is cut so that its mnemonic stays in
// view.
void paintNarrowLabel(Surface& p, const MnemonicText& m, const Rect& face, Rgb faceColour,
                      FontRequest font, Rgb fg, bool emphasis, bool focused) {
  SurfaceMetrics& metrics = p.metrics();
  const std::u32string_view all(m.shown);
  std::size_t first = 0, n = all.size();
  while (n > 0 && metrics.textWidth(font, all.substr(0, n)) > face.width) --n;
  if (m.mnemonic >= static_cast<int>(n)) {
    const int size = static_cast<int>(all.size()), count = static_cast<int>(n);
    first = static_cast<std::size_t>(std::min(m.mnemonic - count / 2, size - count));
  }
  const std::u32string_view shown = all.substr(first, n);
  font.bold = font.bold || emphasis;
  const int x = face.x + (face.width - metrics.textWidth(font, shown)) / 2;
  const int y = face.y + (face.height - metrics.lineHeight(font)) / 2;
  const int mnemonic = m.mnemonic - static_cast<int>(first);
  p.text(x, y, shown, font, fg, faceColour, mnemonic);
  if (focused) {
    const bool inView = mnemonic >= 0 && mnemonic < static_cast<int>(shown.size());
    const int caret =
        inView ? x + metrics.textWidth(font, shown.substr(0, static_cast<std::size_t>(mnemonic)))
               : x;
    const int in = 2 * metrics.pixelScale();
    p.focusMark(Rect{face.x + in, face.y + in, face.width - 2 * in, face.height - 2 * in}, caret, y,
                FocusStyle::Caret, kTextColor);
  }
}

// A raised box (the default button's with its emphasis), the label centred in the button's
// font with its mnemonic underlined, and the focus mark inside the box.
void paintButton(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  std::unique_ptr<Surface> surface = Surface::of(hps);
  Surface& p = *surface;
  SurfaceMetrics& metrics = p.metrics();
  const bool focused = s->focus() == hwnd;
  const bool disabled = (w->style & WS_DISABLED) != 0;
  const Rgb fg = disabled ? kDisabledTextColor : kTextColor;
  const MnemonicText m = parseMnemonic(w->text);
  const FontRequest font = fontOf(hwnd);
  const BoxColours colours{presColor(hwnd, PP_BACKGROUNDCOLOR).value_or(kDialogColor),
                           presColor(w->parent, PP_BACKGROUNDCOLOR).value_or(kDialogColor),
                           focused};
  const Rect whole = p.bounds();
  const int width = metrics.textWidth(font, m.shown);
  // A label fits where it leaves room for the default button's emphasis.
  const bool fits = width <= metrics.inside(whole, BoxType::DefaultRaised).width;
  const bool emphasis = hasDefaultEmphasis(hwnd);
  const BoxInside inside =
      p.box(whole, emphasis && fits ? BoxType::DefaultRaised : BoxType::Raised, colours);
  const Rgb face = inside.face.value_or(kDialogColor);
  if (!fits) {
    paintNarrowLabel(p, m, inside.inner, face, font, fg, emphasis, focused);
    WinEndPaint(hps);
    return;
  }
  const Rect& inner = inside.inner;
  const int x = inner.x + (inner.width - width) / 2;
  const int y = inner.y + (inner.height - metrics.lineHeight(font)) / 2;
  p.text(x, y, m.shown, font, fg, face, m.mnemonic);
  if (focused) {
    const bool marked = m.mnemonic >= 0;
    const int caret =
        marked ? x + metrics.textWidth(font, std::u32string_view(m.shown).substr(
                                                 0, static_cast<std::size_t>(m.mnemonic)))
               : x;
    const int in = 2 * metrics.pixelScale();
    p.focusMark(Rect{inner.x + in, inner.y + in, inner.width - 2 * in, inner.height - 2 * in},
                caret, y, FocusStyle::Caret, kTextColor);
  }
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
