// The frame class: border and title bar with its buttons, clicks on them, the icon, and the
// system commands (restore, move, minimise, maximise, hide, close, Window List) it carries out.

#include "platform/pm/window_system/frame.h"

#include <algorithm>

#include "platform/pm/window_system/dialog.h"
#include "platform/pm/window_system/frame_data.h"
#include "platform/pm/window_system/frame_desktop.h"
#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/shell.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {
namespace {

// Columns of the title-bar buttons (-1 when absent), in window cells.
struct TitleLayout {
  int sysMenu = -1;
  int minButton = -1;
  int maxButton = -1;
};

TitleLayout layoutOf(HWND frame, int width) {
  TitleLayout t;
  ULONG flags = frameFlagsOf(frame);
  if ((flags & FCF_SYSMENU) != 0) t.sysMenu = 1;
  int right = width - 4;
  if ((flags & FCF_MINBUTTON) != 0) {
    t.minButton = right;
    right -= 3;
  }
  if ((flags & FCF_MAXBUTTON) != 0) t.maxButton = right;
  return t;
}

// The frame's background; where the desktop does not decorate the frame, its border and its
// title bar with the buttons and the title centred between them.
void paintFrame(HWND hwnd) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  std::unique_ptr<Surface> surface = Surface::of(hps);
  Surface& p = *surface;
  const Rgb bg = presColor(hwnd, PP_BACKGROUNDCOLOR).value_or(kDialogColor);
  const Rect whole = p.bounds();
  if (s->frameDesktop().decorates(hwnd)) {
    p.fill(whole, bg);  // the window manager draws the border and the title bar
    WinEndPaint(hps);
    return;
  }
  const Rgb bar = s->active() == hwnd ? kActiveTitleColor : kInactiveTitleColor;
  p.box(whole, BoxType::Frame, BoxColours{bg, bar, false});
  SurfaceMetrics& metrics = p.metrics();
  const FontRequest font = kDialogFont;
  const int unit = metrics.charWidth(font);
  const int width = whole.width / unit;
  TitleLayout t = layoutOf(hwnd, width);
  if (t.sysMenu >= 0)  // ≡ is no code-page text
    p.text(t.sysMenu * unit, 0, U"[≡]", font, kTextColor, kDialogColor);
  if (t.minButton >= 0) p.text(t.minButton * unit, 0, U"[_]", font, kTextColor, kDialogColor);
  if (t.maxButton >= 0) p.text(t.maxButton * unit, 0, U"[^]", font, kTextColor, kDialogColor);
  int left = t.sysMenu >= 0 ? 5 : 2;
  int right = t.maxButton >= 0 ? t.maxButton - 1 : t.minButton >= 0 ? t.minButton - 1 : width - 2;
  // A frame cut off by the screen's right edge centres its title in the part that shows.
  right = std::min(right, metrics.visibleWidth(hwnd) / unit - 2);
  const std::u32string title = decodeText(w->text);
  const int room = std::max(right - left, 0) * unit;
  const int shown = std::min(metrics.textWidth(font, title), room);
  p.text(left * unit + (room - shown) / 2, 0, title, font, kTitleTextColor, bar, -1, shown);
  WinEndPaint(hps);
}

}  // namespace

bool isFrame(HWND hwnd) { return frameOf(hwnd) != nullptr; }

ULONG frameFlagsOf(HWND frame) {
  FrameExtra* f = frameOf(frame);
  return f == nullptr ? 0 : f->flags;
}

void rememberFocus(HWND frame, HWND focus) {
  if (FrameExtra* f = frameOf(frame)) f->savedFocus = focus;
}

HWND savedFocus(HWND frame) {
  FrameExtra* f = frameOf(frame);
  return f == nullptr ? 0 : f->savedFocus;
}

HPOINTER frameIcon(HWND frame) {
  FrameExtra* f = frameOf(frame);
  return f == nullptr ? 0 : f->icon;
}

DialogState* dialogState(HWND frame) {
  FrameExtra* f = frameOf(frame);
  return f == nullptr ? nullptr : &f->dialog;
}

namespace {

// A new frame: its system menu, and the title bar and the minimise and maximise buttons
// where the desktop does not give it its own.
void createFrame(HWND hwnd, const FrameCreate* create) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  auto extra = std::make_unique<FrameExtra>();
  if (create != nullptr) extra->flags = create->frameFlags;
  FrameExtra& f = *extra;
  w->extra = std::move(extra);
  if ((f.flags & FCF_SYSMENU) != 0) createSystemMenu(hwnd, f);
  const bool ownBar = !s->frameDesktop().decorates(hwnd);
  if (ownBar && (f.flags & FCF_TITLEBAR) != 0) {
    s->create(hwnd, WC_TITLEBAR, "", 0, 0, w->cy - kCellHeight, w->cx, kCellHeight, hwnd,
              FID_TITLEBAR, nullptr, nullptr);
  }
  if (ownBar && (f.flags & FCF_MINMAX) != 0) {
    s->create(hwnd, WC_MINMAX, "", 0, w->cx - 4 * kCellWidth, w->cy - kCellHeight, 3 * kCellWidth,
              kCellHeight, hwnd, FID_MINMAX, nullptr, nullptr);
  }
  updateSystemMenu(hwnd);
}

bool setFrameIcon(HWND hwnd, HPOINTER icon) {
  FrameExtra* f = frameOf(hwnd);
  if (f == nullptr) return false;
  f->icon = icon;
  currentSystem()->invalidate();
  return true;
}

// The system commands a frame carries out itself.
void systemCommand(HWND hwnd, USHORT command) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  switch (command) {
    case SC_CLOSE:
      s->post(hwnd, WM_CLOSE, MPVOID, MPVOID);
      return;
    case SC_MINIMIZE:
      minimizeFrame(hwnd);
      return;
    case SC_MAXIMIZE:
      maximizeFrame(hwnd);
      return;
    case SC_RESTORE:
      restoreFrame(hwnd);
      s->activate(hwnd);
      return;
    case SC_MOVE:
      if ((w->style & (WS_MINIMIZED | WS_MAXIMIZED)) == 0) s->frameDesktop().move(hwnd);
      return;
    case SC_SIZE:
      if ((w->style & (WS_MINIMIZED | WS_MAXIMIZED)) == 0 &&
          hasSizeBorder(*w, frameFlagsOf(hwnd))) {
        openFrameTracker(hwnd, FrameTrack::Size);
      }
      return;
    case SC_HIDE:
      if (s->frameDesktop().hideMinimizes(hwnd)) {
        // A hidden window would be lost to its user there: it goes to the task bar.
        minimizeFrame(hwnd);
        return;
      }
      WinShowWindow(hwnd, FALSE);
      updateSystemMenu(hwnd);
      return;
    case SC_TASKMANAGER:
      openWindowList();
      return;
    default:
      return;
  }
}

// A click on the frame's own title bar (at a point of the frame's window; the title bar is in
// cells, on the drawn desktop): its buttons, or the start of a drag.
void titleBarClick(HWND hwnd, LONG x, LONG y) {
  System* s = currentSystem();
  if (s->frameDesktop().decorates(hwnd)) return;  // the window manager's title bar
  Window* w = s->window(hwnd);
  const SurfacePoint cell = s->metrics().unitAt(hwnd, x, y);
  if (cell.y != 0) return;
  const CellRect r = s->cellRect(hwnd);
  const TitleLayout t = layoutOf(hwnd, r.col1 - r.col0);
  auto within = [&](int start) { return start >= 0 && cell.x >= start && cell.x < start + 3; };
  if (within(t.sysMenu)) {
    openSystemMenu(hwnd);
  } else if (within(t.minButton)) {
    s->post(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), MPFROM2SHORT(CMDSRC_OTHER, TRUE));
  } else if (within(t.maxButton)) {
    const USHORT cmd = (w->style & WS_MAXIMIZED) != 0 ? SC_RESTORE : SC_MAXIMIZE;
    s->post(hwnd, WM_SYSCOMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_OTHER, TRUE));
  } else {
    s->startDrag(hwnd, r.col0 + cell.x, r.row0 + cell.y);
  }
}

}  // namespace

MRESULT EXPENTRY frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      createFrame(hwnd, static_cast<const FrameCreate*>(PVOIDFROMMP(mp1)));
      return nullptr;
    case WM_PAINT:
      paintFrame(hwnd);
      return nullptr;
    case WM_SETICON:
      return MRFROMLONG(setFrameIcon(hwnd, LONGFROMMP(mp1)) ? TRUE : FALSE);
    case WM_QUERYICON:
      return MRFROMLONG(frameIcon(hwnd));
    case WM_SYSCOMMAND:
      systemCommand(hwnd, SHORT1FROMMP(mp1));
      return nullptr;
    case WM_BUTTON1DOWN:
      titleBarClick(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)),
                    static_cast<SHORT>(SHORT2FROMMP(mp1)));
      return nullptr;
    case WM_CHAR:
      return MRFROMLONG(FALSE);
    case WM_ACTIVATE:
      currentSystem()->invalidate();
      return nullptr;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

MRESULT EXPENTRY frameControlProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // The title bar and the minimise button are drawn by the frame itself.
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace volsum::pm
