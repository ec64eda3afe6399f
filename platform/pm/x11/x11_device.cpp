/*
 * Carries out the window system's calls on the X display by handing them to the parts held in
 * State. A picture takes two steps: draw() makes the window if needed, sizes its back buffer and
 * gives out the shared canvas, then show() maps the window and copies the buffer to it. The
 * mapped, iconic and unmapping flags set here are read by nextInputEvent(), which uses them to
 * tell our own unmaps from the window manager's.
 */
#include "platform/pm/x11/x11_device.h"

#include <string>

#include "platform/pm/x11/x11_canvas.h"
#include "platform/pm/x11/x11_colors.h"
#include "platform/pm/x11/x11_connection.h"
#include "platform/pm/x11/x11_events.h"
#include "platform/pm/x11/x11_fonts.h"
#include "platform/pm/x11/x11_frames.h"
#include "platform/pm/x11/x11_window_manager.h"

namespace volsum::pm::x11 {

// The device's parts. They go in the reverse of this order: the frames' windows first, then the
// colours and the fonts, the connection (graphics context, display) last.
struct X11Device::State {
  explicit State(Display* display)
      : x(display), fonts(x), colors(x), frames(x, colors), wm(x), canvas(x, colors, fonts) {}

  // Fonts and FrameWindows keep references to this member, so it is declared before them, and
  // State stays at one address behind its unique_ptr.
  Connection x;
  Fonts fonts;
  Colors colors;
  FrameWindows frames;
  WindowManager wm;
  PixmapCanvas canvas;
};

X11Device::X11Device(std::unique_ptr<State> state) : s_(std::move(state)) {}

X11Device::~X11Device() = default;

std::unique_ptr<X11Device> X11Device::open(const char* displayName, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  std::string why;
  Display* display = takeConnection(displayName, &why);
  if (display == nullptr) return fail(why);
  // State owns the display from here on, so the early return below closes it too.
  auto s = std::make_unique<State>(display);
  if (s->fonts.font(kDialogFont) == nullptr ||
      s->fonts.font(FontRequest{FontFace::Monospaced, 10, false}) == nullptr) {
    return fail("the X display has no usable font");
  }
  // copyToWindow() copies with this graphics context, so it has to exist before the first show().
  s->x.createGc();
  s->wm.internAtoms();
  return std::unique_ptr<X11Device>(new X11Device(std::move(s)));
}

int X11Device::screenWidth() { return XDisplayWidth(s_->x.display, s_->x.screen); }
int X11Device::screenHeight() { return XDisplayHeight(s_->x.display, s_->x.screen); }

FontMetrics X11Device::metrics(const FontRequest& request) { return s_->fonts.metrics(request); }

int X11Device::textWidth(const FontRequest& request, std::u32string_view chars) {
  return s_->fonts.textWidth(request, chars);
}

Canvas& X11Device::draw(std::uint32_t frame, const FramePlacement& placement) {
  State& s = *s_;
  FrameWindow& f = s.frames.at(frame);
  // Only the first draw() of a frame creates its window; sizeBuffer() below needs it to make the
  // pixmap.
  if (f.window == 0) {
    s.frames.createWindow(f, placement);
    s.wm.setFixedProperties(f.window);
  }
  s.wm.setProperties(f, placement, s.frames.windowOf(placement.owner));
  s.frames.sizeBuffer(f, placement.width, placement.height);
  s.canvas.begin(f);
  return s.canvas;
}

void X11Device::show(std::uint32_t frame) {
  State& s = *s_;
  FrameWindow* f = s.frames.find(frame);
  if (f == nullptr) return;
  XSetClipMask(s.x.display, s.x.gc, None);
  // An iconified frame still counts as mapped, so show() refreshes it without bringing it back.
  if (!f->mapped) {
    XMapRaised(s.x.display, f->window);
    f->mapped = true;
    f->iconic = false;
  }
  s.frames.copyToWindow(*f);
  XFlush(s.x.display);
}

void X11Device::hide(std::uint32_t frame) {
  State& s = *s_;
  FrameWindow* f = s.frames.find(frame);
  // A second hide stops here; otherwise unmapping would be set with no UnmapNotify coming to clear
  // it.
  if (f == nullptr || !f->mapped) return;
  // An icon is unmapped already: no unmap of ours is then on its way.
  f->unmapping = !f->iconic;
  f->mapped = false;
  f->iconic = false;
  if (f->look.popup) {
    XUnmapWindow(s.x.display, f->window);
  } else {
    // Besides unmapping, this tells the window manager to drop the window; a pop-up is
    // override-redirect and needs only the plain unmap.
    XWithdrawWindow(s.x.display, f->window, s.x.screen);
  }
  XFlush(s.x.display);
}

void X11Device::iconify(std::uint32_t frame) {
  State& s = *s_;
  FrameWindow* f = s.frames.find(frame);
  if (f == nullptr || f->iconic) return;
  f->iconic = true;
  XIconifyWindow(s.x.display, f->window, s.x.screen);
  // Without a window manager nobody else takes the window off the screen.
  if (!s.wm.running()) XUnmapWindow(s.x.display, f->window);
  XFlush(s.x.display);
}

void X11Device::move(std::uint32_t frame) {
  State& s = *s_;
  FrameWindow* f = s.frames.find(frame);
  if (f == nullptr || !f->mapped || f->iconic || !s.wm.running()) return;
  s.wm.requestMove(*f);
  XFlush(s.x.display);
}

void X11Device::focus(std::uint32_t frame) {
  State& s = *s_;
  FrameWindow* f = s.frames.find(frame);
  if (f == nullptr || !f->mapped || f->iconic) return;
  if (s.wm.running()) {
    s.wm.requestActivation(*f);
  } else {
    // The server refuses focus to a window that is not viewable, hence the check for hidden and
    // iconified frames above.
    XSetInputFocus(s.x.display, f->window, RevertToParent, CurrentTime);
  }
  XFlush(s.x.display);
}

void X11Device::forget(std::uint32_t frame) {
  State& s = *s_;
  FrameWindow* f = s.frames.find(frame);
  if (f == nullptr) return;
  // The canvas may still be on this entry from the last draw(), so it lets go before the entry and
  // its buffer are destroyed.
  s.canvas.stopDrawingOn(*f);
  s.frames.forget(frame);
  XFlush(s.x.display);
}

InputEvent X11Device::waitEvent(int timeoutMs) {
  // The deadline is a point in time, so events handled on the way do not restart the wait: 500 ms
  // asked at 10000 gives 10500, and an Expose answered at 10200 leaves 300.
  const std::int64_t deadline = timeoutMs < 0 ? -1 : clockMs() + timeoutMs;
  return nextInputEvent(s_->x, s_->frames, s_->wm, deadline);
}

void X11Device::beep(unsigned, unsigned) {
  XBell(s_->x.display, 0);
  XFlush(s_->x.display);
}

namespace {
std::string gLastError;
}  // namespace

std::function<std::unique_ptr<Device>()> x11DeviceFactory() {
  return []() -> std::unique_ptr<Device> {
    // open() writes the reason only when it fails, so an old one is cleared first.
    gLastError.clear();
    return X11Device::open(nullptr, &gLastError);
  };
}

void installX11Device() { setDeviceFactory(x11DeviceFactory()); }

std::string x11DeviceError() { return gLastError; }

}  // namespace volsum::pm::x11
