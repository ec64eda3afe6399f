// The static control: text lines (SS_TEXT with DT_* alignment), icons (SS_ICON), group boxes
// and filled rectangles.

#include <algorithm>
#include <cstdlib>

#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {
namespace {

// Paints a control that shows text, an icon, a frame or a filled rectangle, and answers its
// messages. staticProc attaches this record to the window at WM_CREATE, and painting, icon changes
// and destruction find it again through extraOf. WM_PAINT goes to paintStatic, which settles the
// colours, then picks the drawing by the low byte of the style. The record also says whether the
// control must destroy its icon, so the handle and the flag have to change together.
struct StaticExtra : WindowExtra {
  HPOINTER icon = 0;
  // True only for an icon loaded here from a "#id" text; a handle received through SM_SETHANDLE is
  // left for its sender to destroy.
  bool ownsIcon = false;
};

// Text aligned in the window as its DT_* flags say, cut to the window's width.
void paintStaticText(Surface& p, const Window& w, Rgb fg, std::optional<Rgb> bg) {
  SurfaceMetrics& metrics = p.metrics();
  const Rect whole = p.bounds();
  const FontRequest font = fontOf(w.hwnd);
  MnemonicText m;
  if ((w.style & DT_MNEMONIC) != 0) {
    m = parseMnemonic(w.text);
  } else {
    m.shown = decodeText(w.text);
  }
  // Capping the width keeps x from going negative: text wider than the window starts at its left
  // edge even when centred or right-aligned. In a window 100 wide, text 40 wide starts at 30
  // centred and at 60 on the right.
  const int width = std::min(metrics.textWidth(font, m.shown), whole.width);
  int x = 0;
  if ((w.style & DT_CENTER) != 0) x = (whole.width - width) / 2;
  if ((w.style & DT_RIGHT) != 0) x = whole.width - width;
  int y = 0;
  if ((w.style & DT_VCENTER) != 0) y = (whole.height - metrics.lineHeight(font)) / 2;
  if ((w.style & DT_BOTTOM) != 0) y = whole.height - metrics.lineHeight(font);
  p.text(x, y, m.shown, font, fg, bg, m.mnemonic, whole.width);
}

// A group box: its lines half a line down, its text over a gap in the top line.
void paintGroupBox(Surface& p, const Window& w, Rgb fg, std::optional<Rgb> bg) {
  SurfaceMetrics& metrics = p.metrics();
  const Rect whole = p.bounds();
  const FontRequest font = fontOf(w.hwnd);
  const int line = metrics.lineHeight(font);
  const int half = line / 2;
  BoxColours colours{bg, fg, false};
  // With a line height of 16 the frame starts at 8 and loses 8 in height, so its bottom edge still
  // meets the window's and the top edge runs through the middle of the title.
  p.box(Rect{0, half, whole.width, whole.height - half}, BoxType::Group, colours);
  const MnemonicText m = parseMnemonic(w.text);
  if (m.shown.empty()) return;
  const int inset = metrics.groupTitleInset(), margin = metrics.textMargin();
  const int room = std::max(whole.width - 2 * inset, 0);
  const int width = std::min(metrics.textWidth(font, m.shown), room);
  if (margin > 0) {
    // Without a background of its own the title's gap takes the parent's, so the interrupted frame
    // line blends into what surrounds the box.
    const Rgb gap = bg.value_or(presColor(w.parent, PP_BACKGROUNDCOLOR).value_or(kDialogColor));
    p.fill(Rect{inset - margin, 0, width + 2 * margin, line}, gap);
  }
  p.text(inset, 0, m.shown, font, fg, bg, m.mnemonic, room);
}

void paintStatic(HWND hwnd) {
  System* s = currentSystem();
  const Window& w = *s->window(hwnd);
  StaticExtra* e = extraOf<StaticExtra>(hwnd);
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  std::unique_ptr<Surface> surface = Surface::of(hps);
  Surface& p = *surface;
  const ULONG kind = w.style & 0xFF;
  Rgb fg = presColor(hwnd, PP_FOREGROUNDCOLOR).value_or(kTextColor);
  const std::optional<Rgb> bg = presColor(hwnd, PP_BACKGROUNDCOLOR);
  // Comes after the presentation colour is read, so a disabled control is greyed even if it has
  // its own foreground.
  if ((w.style & WS_DISABLED) != 0) fg = kDisabledTextColor;
  const Rect whole = p.bounds();
  if (bg) p.fill(whole, *bg);
  if (kind == SS_TEXT) {
    paintStaticText(p, w, fg, bg);
  } else if (kind == SS_ICON && e != nullptr) {
    p.icon(s->shell().pointerSizes(e->icon), whole);
  } else if (kind == SS_GROUPBOX) {
    paintGroupBox(p, w, fg, bg);
  } else if (kind == SS_FGNDRECT) {
    p.fill(whole, fg);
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
      if ((w->style & 0xFF) == SS_ICON && w->text.size() > 1 && w->text[0] == '#') {
        char* end = nullptr;
        unsigned long id = std::strtoul(w->text.c_str() + 1, &end, 10);
        // The whole rest of the text must be a decimal number from 1 to 65535: "#12" loads icon
        // 12, while "#12a", "#0" and "#70000" leave the control without an icon.
        if (end != nullptr && *end == '\0' && id > 0 && id <= 0xFFFF) {
          extra->icon = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, static_cast<ULONG>(id));
          extra->ownsIcon = extra->icon != 0;
          // In pixels an icon static takes its icon's size times the pixel scale, its lower
          // left staying put.
          const IconImage* image = s->shell().pointer(extra->icon);
          if (s->metrics().iconsAtOwnSize() && image != nullptr) {
            w->cx = image->cx * s->metrics().pixelScale();
            w->cy = image->cy * s->metrics().pixelScale();
          }
        }
      }
      w->extra = std::move(extra);
      return nullptr;
    }
    case WM_DESTROY:
      if (StaticExtra* e = extraOf<StaticExtra>(hwnd); e != nullptr && e->ownsIcon) {
        WinDestroyPointer(e->icon);
        e->icon = 0;
      }
      return nullptr;
    case SM_SETHANDLE:
      if (StaticExtra* e = extraOf<StaticExtra>(hwnd)) {
        // The old handle has to go before it is overwritten, as nothing else here remembers it.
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
