// The two desktops of the frames: the window system's own, drawn on a screen of cells, and a
// window manager's, where each top-level frame is a window of its own drawn in pixels.

#include "platform/pm/window_system/frame_desktop.h"

#include <algorithm>

#include "platform/pm/window_system/canvas.h"
#include "platform/pm/window_system/desktop.h"
#include "platform/pm/window_system/desktop_lines.h"
#include "platform/pm/window_system/device.h"
#include "platform/pm/window_system/dialog.h"
#include "platform/pm/window_system/frame.h"
#include "platform/pm/window_system/frame_data.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/shell.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {
namespace {

// ---- the drawn desktop: one screen of cells ---------------------------------------------------

class DrawnDesktop : public FrameDesktop {
 public:
  /// `screen`: null where the frames show on windows of their own.
  DrawnDesktop(System& system, CellScreen* screen) : s_(system), screen_(screen) {}

  bool decorates(HWND) override { return false; }
  void iconify(HWND frame) override { s_.iconSlots().push_back(frame); }
  void move(HWND frame) override { openFrameTracker(frame, FrameTrack::Move); }

  CellPos cells() override { return screen_->size(); }
  LONG width() override { return s_.screenCols() * kCellWidth; }
  LONG height() override { return s_.desktopRows() * kCellHeight; }
  POINTL display() override {
    return POINTL{s_.screenCols() * kCellWidth, (s_.desktopRows() + 1) * kCellHeight};
  }
  DialogGeometry layoutDialog(const DialogTemplate& t, HWND parent, HWND) override {
    return volsum::pm::layoutDialog(t, s_.screenCols(), s_.desktopRows(), parent == HWND_DESKTOP);
  }

  void render() override {
    const CellPos size = screen_->size();
    CellGrid& grid = s_.grid();
    grid.resize(std::max(size.col, 1), std::max(size.row, 1));
    s_.clearCursor();
    Window* desktop = s_.window(HWND_DESKTOP);
    desktop->cx = width();
    desktop->cy = height();
    fitDialogsToScreen(s_);
    drawDesktop();
    const std::vector<HWND> tops = s_.topLevels();
    for (HWND top : tops) {
      Window* w = s_.window(top);
      if (w != nullptr && (w->style & WS_VISIBLE) != 0 && (w->style & WS_MINIMIZED) == 0) {
        s_.paintTree(top, cellArea(s_.cellRect(HWND_DESKTOP)), nullptr);
      }
    }
    if (Tracker* tracker = s_.tracker()) tracker->draw(grid);
    screen_->present(grid, s_.cursor());
  }

  void pointer(const MouseEvent& mouse) override {
    if (!mouse.press && mouse.button == 1 && drag_.frame != 0) {
      // A title bar dragged: the frame moves by as many cells as the pointer did.
      Window* w = s_.window(drag_.frame);
      if (w != nullptr && (w->style & (WS_MINIMIZED | WS_MAXIMIZED)) == 0) {
        w->x += (mouse.col - drag_.col) * kCellWidth;
        w->y -= (mouse.row - drag_.row) * kCellHeight;
        s_.send(drag_.frame, WM_MOVE, MPVOID, MPVOID);
      }
      drag_ = Drag{};
      return;
    }
    if (mouse.press && mouse.button == 1) drag_ = Drag{};
    if (!mouse.press || mouse.button == 2 || mouse.button == 3) return;
    std::vector<HWND>& slots = s_.iconSlots();
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
      if (iconSlotRect(s_, i).contains(mouse.col, mouse.row) && mouse.button == 1) {
        HWND frame = slots[static_cast<std::size_t>(i)];
        if ((s_.window(frame)->style & WS_DISABLED) != 0) return;
        s_.activate(frame);
        openSystemMenu(frame);
        return;
      }
    }
    // The topmost frame under the pointer takes the click.
    const std::vector<HWND> tops = s_.topLevels();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
      Window* w = s_.window(*it);
      if (w == nullptr || (w->style & WS_VISIBLE) == 0 || (w->style & WS_MINIMIZED) != 0) continue;
      if (!s_.visibleRect(*it).contains(mouse.col, mouse.row)) continue;
      s_.press(*it, mouse.col, mouse.row, mouse.button);
      return;
    }
  }

  void startDrag(HWND frame, int col, int row) override { drag_ = Drag{frame, col, row}; }

 protected:
  System& s_;
  CellScreen* screen_;

 private:
  // The desktop's colour, its lines, the icons of minimised frames and the key line.
  void drawDesktop() {
    CellGrid& grid = s_.grid();
    const int cols = grid.cols();
    const int rows = s_.desktopRows();
    grid.fill(0, 0, cols, rows, Cell{U' ', kWhite, kDesktopColor});
    drawDesktopLines(s_);
    drawDesktopIcons(s_);
    const std::string hint = s_.tracker() != nullptr ? s_.tracker()->hint() : desktopHint();
    const std::u32string chars = decodeText(hint);
    for (int col = 0; col < cols; ++col) {
      const char32_t ch =
          col < static_cast<int>(chars.size()) ? chars[static_cast<std::size_t>(col)] : U' ';
      grid.set(col, grid.rows() - 1, Cell{ch, kTextColor, kDialogColor});
    }
  }

  struct Drag {
    HWND frame = 0;
    int col = 0, row = 0;
  };
  Drag drag_;
};

// ---- a window manager's desktop: a window of pixels per top-level frame ---------------------

// A line of text broken into lines no wider than `width` pixels: at the last space that
// fits, or inside a word wider than the whole width.
std::vector<std::u32string> wrapToWidth(DesktopWindows& windows, const FontRequest& font,
                                        std::u32string_view text, int width) {
  std::vector<std::u32string> out;
  for (;;) {
    if (text.size() <= 1 || windows.textWidth(font, text) <= width) {
      out.emplace_back(text);
      return out;
    }
    std::size_t fit = 1;  // at least a character a line
    while (fit < text.size() && windows.textWidth(font, text.substr(0, fit + 1)) <= width) ++fit;
    const std::size_t space = text.rfind(U' ', fit);
    std::size_t next = fit;
    if (space != std::u32string_view::npos && space > 0) {
      out.emplace_back(text.substr(0, space));
      next = space;
    } else {
      out.emplace_back(text.substr(0, fit));
    }
    while (next < text.size() && text[next] == U' ') ++next;
    if (next >= text.size()) return out;
    text = text.substr(next);
  }
}

class ManagedDesktop final : public DrawnDesktop {
 public:
  ManagedDesktop(System& system, DesktopWindows& windows)
      : DrawnDesktop(system, nullptr), d_(windows) {}

  bool decorates(HWND frame) override {
    Window* w = s_.window(frame);
    return w != nullptr && w->parent == HWND_DESKTOP;
  }
  void iconify(HWND frame) override {
    if (decorates(frame)) {
      d_.iconify(frame);  // the window manager keeps the icon
    } else {
      DrawnDesktop::iconify(frame);
    }
  }
  void move(HWND frame) override {
    if (decorates(frame)) {
      d_.move(frame);
    } else {
      DrawnDesktop::move(frame);
    }
  }
  void forget(HWND hwnd) override {
    if (decorates(hwnd)) d_.forget(hwnd);
    if (focusedWindow_ == hwnd) focusedWindow_ = 0;
    if (capture_ == hwnd) capture_ = 0;
  }

  LONG width() override { return std::max(d_.screenWidth(), 1); }
  LONG height() override { return std::max(d_.screenHeight(), 1); }
  POINTL display() override { return POINTL{width(), height()}; }
  CellPos cells() override {
    return CellPos{static_cast<int>(width()) / kCellWidth,
                   static_cast<int>(height()) / kCellHeight};
  }
  DialogGeometry layoutDialog(const DialogTemplate& t, HWND, HWND owner) override {
    // Units through the dialog's font; a dialog of another frame opens centred on it.
    FontRequest font = kDialogFont;
    for (const PresParam& pp : t.presParams) {
      if (pp.id != PP_FONTNAMESIZE) continue;
      const std::string name(pp.value.begin(), pp.value.end());
      if (auto parsed = parseFontName(name.c_str())) font = *parsed;
    }
    Window* ownerWindow = s_.window(s_.topLevel(owner));
    PixelBox ownerBox;
    const bool owned = ownerWindow != nullptr && ownerWindow->hwnd != HWND_DESKTOP;
    if (owned)
      ownerBox = PixelBox{ownerWindow->x, ownerWindow->y, ownerWindow->cx, ownerWindow->cy};
    return layoutDialogPixels(t, d_.metrics(font), static_cast<int>(width()),
                              static_cast<int>(height()), owned ? &ownerBox : nullptr);
  }

  void render() override {
    Window* desktop = s_.window(HWND_DESKTOP);
    desktop->cx = width();
    desktop->cy = height();
    s_.clearCursor();
    const std::vector<HWND> tops = s_.topLevels();
    for (HWND top : tops) {
      Window* w = s_.window(top);
      if (w == nullptr) continue;
      if ((w->style & WS_VISIBLE) == 0) {
        d_.hide(top);
        continue;
      }
      if ((w->style & WS_MINIMIZED) != 0) continue;  // the window manager shows its icon
      renderFrame(top);
    }
    drawTip();
    Tracker* tracker = s_.tracker();
    const bool popup = tracker != nullptr && tracker->hasPopup();
    if (popup) tracker->drawWindows(d_);
    if (popupShown_ && !popup) d_.hide(kPopupWindow);
    popupShown_ = popup;
    const HWND active = s_.active();
    if (active != focusedWindow_ && active != 0 && s_.window(active) != nullptr &&
        (s_.window(active)->style & WS_MINIMIZED) == 0) {
      d_.focus(active);
      focusedWindow_ = active;
    }
  }

  void pointer(const MouseEvent& mouse) override {
    if (mouse.frame == 0) {
      DrawnDesktop::pointer(mouse);
      return;
    }
    if (capture_ != 0) {
      captured(mouse);
      return;
    }
    if (mouse.button == 0) {
      moved(mouse);
      return;
    }
    if (!tip_.text.empty()) {
      tip_ = Tip{};  // a click puts the tip away
      s_.invalidate();
    }
    if (!mouse.press || mouse.button == 2 || mouse.button == 3) return;
    Window* w = s_.window(mouse.frame);
    if (w == nullptr || w->parent != HWND_DESKTOP || (w->style & WS_VISIBLE) == 0) return;
    s_.press(mouse.frame, mouse.x, mouse.y, mouse.button);
  }

  void frameEvent(const FrameEvent& event) override {
    Window* w = s_.window(event.frame);
    if (w == nullptr || w->parent != HWND_DESKTOP) return;
    switch (event.what) {
      case FrameEvent::What::Close:
        // A window the modal dialog disabled takes no close either.
        if ((w->style & WS_DISABLED) != 0) {
          s_.device().beep(1000, 100);
          return;
        }
        s_.post(event.frame, WM_CLOSE, MPVOID, MPVOID);
        return;
      case FrameEvent::What::Minimized:
        if ((w->style & WS_MINIMIZED) == 0) {
          s_.send(event.frame, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE),
                  MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        }
        return;
      case FrameEvent::What::Restored:
        if ((w->style & WS_MINIMIZED) != 0) {
          restoreFrame(event.frame);
          focusedWindow_ = 0;
          // The modal dialog of a restored owner comes back with it.
          HWND target = event.frame;
          for (HWND top : s_.topLevels()) {
            Window* t = s_.window(top);
            if (t != nullptr && t->owner == event.frame && (t->style & WS_VISIBLE) != 0) {
              target = top;
            }
          }
          s_.activate(target);
        }
        return;
      case FrameEvent::What::Moved:
        if ((w->style & WS_MINIMIZED) == 0) {
          w->x = event.x;
          w->y = height() - event.y - w->cy;
        }
        return;
    }
  }

  void showTip(const std::string& text) override {
    tipAsked_ = true;
    if (text == tip_.text && tip_.frame == pointer_.frame) return;
    tip_ = pointer_;
    tip_.text = text;
    s_.invalidate();
  }
  void capturePointer(HWND hwnd) override { capture_ = hwnd; }

 private:
  // Where and how a frame shows on the screen.
  FramePlacement placementOf(HWND frame) {
    Window* w = s_.window(frame);
    FramePlacement p;
    p.x = static_cast<int>(w->x);
    p.y = static_cast<int>(height() - w->y - w->cy);
    p.width = static_cast<int>(std::max<LONG>(w->cx, 1));
    p.height = static_cast<int>(std::max<LONG>(w->cy, 1));
    HWND owner = w->owner != 0 ? s_.topLevel(w->owner) : 0;
    p.owner = owner;
    p.modal = owner != 0 && isDialog(frame);
    p.fixedSize = !hasSizeBorder(*w, frameFlagsOf(frame));
    p.minimizable = (frameFlagsOf(frame) & (FCF_MINBUTTON | FCF_HIDEBUTTON)) != 0;
    for (char32_t ch : decodeText(w->text)) appendUtf8(p.title, safeGlyph(ch));
    // A dialog without an icon of its own shows its owner's, as the task bar groups them.
    for (HWND f = frame; f != 0 && p.icons.empty();
         f = s_.window(f) != nullptr ? s_.window(f)->owner : 0) {
      p.icons = s_.shell().pointerSizes(frameIcon(f));
    }
    return p;
  }

  // One frame's window: the window tree painted on its canvas, and under the program's window
  // the desktop's notice in a strip (there is no desktop of the window system's own to show
  // it), its lines wrapped to the window's width, 4 pixels in from each side (the strip's
  // paddings and its top line times the pixel scale).
  void renderFrame(HWND top) {
    FramePlacement placement = placementOf(top);
    const int scale = pixelScale(d_);
    std::vector<std::u32string> notice;
    if (top == s_.programWindow()) {
      for (const std::string& line : desktopNotice()) {
        std::u32string chars;
        for (char32_t ch : decodeText(line)) chars.push_back(safeGlyph(ch));
        for (std::u32string& part :
             wrapToWidth(d_, kDialogFont, chars, placement.width - 8 * scale)) {
          notice.push_back(std::move(part));
        }
      }
    }
    const FontMetrics noticeFont = d_.metrics(kDialogFont);
    const int strip =
        !notice.empty() ? static_cast<int>(notice.size()) * noticeFont.height() + 7 * scale : 0;
    placement.height += strip;
    Canvas& canvas = d_.draw(top, placement);
    s_.paintTree(top, PixelRect{0, 0, placement.width, placement.height - strip}, &canvas);
    if (strip > 0) {
      const int y0 = placement.height - strip;
      canvas.setClip(PixelRect{0, y0, placement.width, strip});
      canvas.fill(PixelRect{0, y0, placement.width, strip}, kTipColor);
      canvas.fill(PixelRect{0, y0, placement.width, scale}, kTextColor);
      for (std::size_t i = 0; i < notice.size(); ++i) {
        canvas.text(4 * scale,
                    y0 + 4 * scale + static_cast<int>(i) * noticeFont.height() + noticeFont.ascent,
                    notice[i], kDialogFont, kTextColor);
      }
    }
    d_.show(top);
  }

  void drawTip() {
    Window* w = s_.window(tip_.frame);
    const bool wanted = !tip_.text.empty() && w != nullptr && (w->style & WS_MINIMIZED) == 0 &&
                        (w->style & WS_VISIBLE) != 0 && s_.tracker() == nullptr;
    if (!wanted) {
      if (tipShown_) d_.hide(kTipWindow);
      tipShown_ = false;
      return;
    }
    // A line of the tip's font in a border, the border and the paddings and the distance from
    // the pointer times the pixel scale.
    const FontMetrics m = d_.metrics(kTipFont);
    const int scale = pixelScale(d_);
    const std::u32string chars = fitted(tip_.text, static_cast<int>(width()) - 2 * m.averageWidth);
    FramePlacement place;
    place.popup = true;
    place.owner = tip_.frame;
    place.width = d_.textWidth(kTipFont, chars) + 2 * m.averageWidth;
    place.height = m.height() + 6 * scale;
    // Below and right of the pointer, on the screen.
    const int frameTop = static_cast<int>(height() - w->y - w->cy);
    place.x = std::clamp(static_cast<int>(w->x) + tip_.x + 12 * scale, 0,
                         std::max(static_cast<int>(width()) - place.width, 0));
    place.y = std::clamp(frameTop + tip_.y + 20 * scale, 0,
                         std::max(static_cast<int>(height()) - place.height, 0));
    Canvas& c = d_.draw(kTipWindow, place);
    const PixelRect whole{0, 0, place.width, place.height};
    c.setClip(whole);
    c.fill(whole, kTextColor);
    c.fill(PixelRect{scale, scale, place.width - 2 * scale, place.height - 2 * scale}, kTipColor);
    c.text(m.averageWidth, 3 * scale + m.ascent, chars, kTipFont, kTextColor);
    d_.show(kTipWindow);
    tipShown_ = true;
  }

  // A tip's text cut to what the screen can show (a mount point may be longer than any
  // screen is wide): a character is at least a pixel wide, so no more characters than pixels
  // are measured; a cut text ends in "...".
  std::u32string fitted(const std::string& text, int room) {
    room = std::max(room, 1);
    std::u32string chars;
    for (char32_t ch : decodeText(std::string_view(text).substr(
             0, std::min(text.size(), static_cast<std::size_t>(room) + 1)))) {
      chars.push_back(safeGlyph(ch));
    }
    if (d_.textWidth(kTipFont, chars) <= room && chars.size() == text.size()) return chars;
    std::size_t lo = 0, hi = chars.size();  // the most characters that fit with "..."
    while (lo < hi) {
      const std::size_t mid = (lo + hi + 1) / 2;
      if (d_.textWidth(kTipFont, chars.substr(0, mid) + U"...") <= room) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return chars.substr(0, lo) + U"...";
  }

  // The window that has the pointer gets its moves and the release, in its own coordinates
  // even outside it; the release ends the capture.
  void captured(const MouseEvent& mouse) {
    const HWND target = capture_;
    Window* t = s_.window(target);
    Window* f = s_.window(mouse.frame);
    const bool release = mouse.button == 1 && !mouse.press;
    if (release || t == nullptr) capture_ = 0;
    if (t == nullptr || f == nullptr || s_.topLevel(target) != mouse.frame) return;
    if (mouse.button == 0 && mouse.x < 0) return;  // the pointer left the window: it stays
    if (mouse.button != 0 && !release) return;
    const POINTL p = s_.metrics().toWindow(target, mouse.x, mouse.y);
    const MPARAM at = MPFROM2SHORT(static_cast<SHORT>(std::clamp<LONG>(p.x, -32768, 32767)),
                                   static_cast<SHORT>(std::clamp<LONG>(p.y, -32768, 32767)));
    s_.send(target, release ? WM_BUTTON1UP : WM_MOUSEMOVE, at, MPVOID);
  }

  // The pointer moved (or left the window: no frame): the window under it may show a tip.
  void moved(const MouseEvent& mouse) {
    pointer_ = Tip{"", mouse.frame, mouse.x, mouse.y};
    tipAsked_ = false;
    Window* f = s_.window(mouse.frame);
    if (f != nullptr && f->parent == HWND_DESKTOP && mouse.x >= 0) {
      const HWND target = s_.hitTest(mouse.frame, mouse.x, mouse.y);
      const POINTL p = s_.metrics().toWindow(target, mouse.x, mouse.y);
      s_.send(target, WM_MOUSEMOVE, MPFROM2SHORT(p.x, p.y), MPVOID);
    }
    if (!tipAsked_ && !tip_.text.empty()) {
      tip_ = Tip{};
      s_.invalidate();
    }
  }

  DesktopWindows& d_;
  HWND focusedWindow_ = 0;  // the frame whose window last got the keyboard from us
  bool popupShown_ = false;
  struct Tip {
    std::string text;
    HWND frame = 0;
    int x = 0, y = 0;  // the pointer in the frame's window
  };
  Tip tip_, pointer_;  // the tip shown, and where the pointer is now
  HWND capture_ = 0;   // the window that has the pointer until the button's release
  bool tipAsked_ = false;
  bool tipShown_ = false;
};

}  // namespace

std::unique_ptr<FrameDesktop> makeFrameDesktop(System& system, Device& device) {
  if (DesktopWindows* windows = device.desktopWindows()) {
    return std::make_unique<ManagedDesktop>(system, *windows);
  }
  return std::make_unique<DrawnDesktop>(system, device.cellScreen());
}

}  // namespace volsum::pm
