// The static control: text lines (SS_TEXT with DT_* alignment), icons (SS_ICON), group boxes
// and filled rectangles.

#include <algorithm>
#include <cstdlib>

#include "platform/pm/painter.h"
#include "platform/pm/pixel_painter.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {
namespace {

// Shows a text, an icon, a group box or a filled rectangle, chosen by the low byte of the window
// style. Painting goes to the pixel version when the paint space supports it and to character
// cells otherwise. The extra made at WM_CREATE holds an icon handle along with whether the control
// must destroy it. That flag ties WM_CREATE, SM_SETHANDLE and WM_DESTROY together: an icon loaded
// here is released here, one handed in is left to its giver.
struct StaticExtra : WindowExtra {
  HPOINTER icon = 0;
  bool ownsIcon = false;
};

// In pixels: text in the static's font, aligned as its DT_* flags say; an icon at its own size
// against the lower left; a group box as an etched frame with its text in the top edge.
void paintStaticPixels(PixelPainter& p, HWND hwnd, StaticExtra* e) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  ULONG kind = w->style & 0xFF;
  Rgb fg = presColor(hwnd, PP_FOREGROUNDCOLOR).value_or(kTextColor);
  std::optional<Rgb> bg = presColor(hwnd, PP_BACKGROUNDCOLOR);
  // Comes after the colour lookup, so a disabled control is greyed even if it has a foreground
  // colour of its own.
  if ((w->style & WS_DISABLED) != 0) fg = kDisabledTextColor;
  const PixelRect whole{0, 0, p.width(), p.height()};
  if (bg) p.fill(whole, *bg);
  const FontRequest font = fontOf(hwnd);
  const FontMetrics metrics = p.metrics(font);
  if (kind == SS_TEXT) {
    bool mnemonic = (w->style & DT_MNEMONIC) != 0;
    MnemonicText m;
    if (mnemonic) {
      m = parseMnemonic(w->text);
    } else {
      m.shown = decodeText(w->text);
    }
    const int width = p.textWidth(font, m.shown);
    int x = 0;
    if ((w->style & DT_CENTER) != 0) x = (whole.width - width) / 2;
    // Tested after DT_CENTER, so right alignment wins if both flags are set; DT_BOTTOM overrides
    // DT_VCENTER in the same way.
    if ((w->style & DT_RIGHT) != 0) x = whole.width - width;
    int y = 0;
    if ((w->style & DT_VCENTER) != 0) y = (whole.height - metrics.height()) / 2;
    if ((w->style & DT_BOTTOM) != 0) y = whole.height - metrics.height();
    p.text(x, y, m.shown, font, fg, m.mnemonic);
  } else if (kind == SS_ICON && e != nullptr) {
    if (const IconImage* image = s->pointer(e->icon)) {
      p.image(*image, PixelRect{0, whole.height - image->cy, image->cx, image->cy});
    }
  } else if (kind == SS_GROUPBOX) {
    // The frame starts half a text height down, so its top edge runs through the middle of the
    // title: a height of 16 puts it at 8.
    const int half = metrics.height() / 2;
    const PixelRect frame{0, half, whole.width, whole.height - half};
    p.box(frame, BoxType::Sunken);
    const MnemonicText m = parseMnemonic(w->text);
    if (!m.shown.empty()) {
      const int width = p.textWidth(font, m.shown);
      // Clears the piece of frame behind the title, with 2 pixels to spare on either side: the
      // text starts at 8, the gap at 6. It has to follow the frame and precede the text.
      p.fill(PixelRect{6, 0, width + 4, metrics.height()},
             bg.value_or(presColor(w->parent, PP_BACKGROUNDCOLOR).value_or(kDialogColor)));
      p.text(8, 0, m.shown, font, fg, m.mnemonic);
    }
  } else if (kind == SS_FGNDRECT) {
    p.fill(whole, fg);
  }
}

void paintStatic(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  StaticExtra* e = extraOf<StaticExtra>(hwnd);
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  if (PixelPainter pixels(hps); pixels.valid()) {
    paintStaticPixels(pixels, hwnd, e);
    WinEndPaint(hps);
    return;
  }
  Painter p(hps);
  ULONG kind = w->style & 0xFF;
  Rgb fg = presColor(hwnd, PP_FOREGROUNDCOLOR).value_or(kTextColor);
  std::optional<Rgb> bg = presColor(hwnd, PP_BACKGROUNDCOLOR);
  if ((w->style & WS_DISABLED) != 0) fg = kDisabledTextColor;
  int width = p.width(), height = p.height();
  if (bg) p.fill(0, 0, width, height, *bg);
  if (kind == SS_TEXT) {
    bool mnemonic = (w->style & DT_MNEMONIC) != 0;
    std::u32string shown = mnemonic ? parseMnemonic(w->text).shown : decodeText(w->text);
    // Cut to the control's width, so the centred or right-aligned start cannot become negative.
    int n = std::min(static_cast<int>(shown.size()), width);
    int x = 0;
    if ((w->style & DT_CENTER) != 0) x = (width - n) / 2;
    if ((w->style & DT_RIGHT) != 0) x = width - n;
    int y = 0;
    if ((w->style & DT_VCENTER) != 0) y = (height - 1) / 2;
    if ((w->style & DT_BOTTOM) != 0) y = height - 1;
    // Passes the raw text, as the painter handles the mnemonic itself; the decoded copy above
    // serves only to count columns.
    p.text(x, y, w->text, fg, bg, mnemonic, n);
  } else if (kind == SS_ICON && e != nullptr) {
    if (const IconImage* image = s->pointer(e->icon)) {
      PaintSpace* space = s->space(hps);
      // Draws straight into the grid rather than through the painter, so the clip has to be handed
      // over.
      drawIconCells(s->grid(), *image, s->cellRect(hwnd), space->clip);
    }
  } else if (kind == SS_GROUPBOX) {
    for (int x = 1; x + 1 < width; ++x) {
      p.glyph(x, 0, U'─', fg, bg);
      p.glyph(x, height - 1, U'─', fg, bg);
    }
    for (int y = 1; y + 1 < height; ++y) {
      p.glyph(0, y, U'│', fg, bg);
      p.glyph(width - 1, y, U'│', fg, bg);
    }
    p.glyph(0, 0, U'┌', fg, bg);
    p.glyph(width - 1, 0, U'┐', fg, bg);
    p.glyph(0, height - 1, U'└', fg, bg);
    p.glyph(width - 1, height - 1, U'┘', fg, bg);
    // Overwrites part of the top line, keeping two columns clear at each end for the corner and a
    // bit of line. In a box narrower than 4 columns the limit becomes 0 instead of negative.
    p.text(2, 0, w->text, fg, bg, true, std::max(width - 4, 0));
  } else if (kind == SS_FGNDRECT) {
    p.fill(0, 0, width, height, fg);
  }
  WinEndPaint(hps);
}

}  // namespace

MRESULT EXPENTRY staticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  switch (msg) {
    case WM_CREATE: {
      auto extra = std::make_unique<StaticExtra>();
      // An icon static names its resource in its text, as '#' and a decimal number.
      if ((w->style & 0xFF) == SS_ICON && w->text.size() > 1 && w->text[0] == '#') {
        char* end = nullptr;
        unsigned long id = std::strtoul(w->text.c_str() + 1, &end, 10);
        // The whole rest must be a number from 1 to 65535: "#12" loads icon 12, while "#12a", "#0"
        // and "#70000" leave the control without an icon.
        if (end != nullptr && *end == '\0' && id > 0 && id <= 0xFFFF) {
          extra->icon = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, static_cast<ULONG>(id));
          // Stays false when loading failed, so nothing is destroyed later.
          extra->ownsIcon = extra->icon != 0;
          // In pixels an icon static takes its icon's size, its lower left staying put.
          const IconImage* image = s->pointer(extra->icon);
          if (s->windows() != nullptr && image != nullptr) {
            w->cx = image->cx;
            w->cy = image->cy;
          }
        }
      }
      w->extra = std::move(extra);
      return nullptr;
    }
    case WM_DESTROY:
      // An icon set through SM_SETHANDLE is not destroyed, because its sender may still be using
      // it.
      if (StaticExtra* e = extraOf<StaticExtra>(hwnd); e != nullptr && e->ownsIcon) {
        WinDestroyPointer(e->icon);
        e->icon = 0;
      }
      return nullptr;
    case SM_SETHANDLE:
      if (StaticExtra* e = extraOf<StaticExtra>(hwnd)) {
        // Releases an icon loaded at creation before its handle is overwritten and lost. From then
        // on the control owns nothing.
        if (e->ownsIcon) WinDestroyPointer(e->icon);
        e->icon = LONGFROMMP(mp1);
        e->ownsIcon = false;
        s->invalidate();
      }
      return nullptr;
    case SM_QUERYHANDLE: {
      StaticExtra* e = extraOf<StaticExtra>(hwnd);
      return MRFROMLONG(e == nullptr ? 0 : e->icon);
    }
    case WM_PAINT:
      paintStatic(hwnd);
      return nullptr;
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_STATIC);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace volsum::pm
