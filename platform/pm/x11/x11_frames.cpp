/*
 * Keeps an entry per frame handle with its X window, the pixmap its picture is drawn into and the
 * Xft draw on that pixmap. An entry goes through createWindow(), then sizeBuffer(), then
 * copyToWindow(), which serves both show() and the answer to an Expose. Both forget() and the
 * destructor free an entry through release().
 */
#include "platform/pm/x11/x11_frames.h"

namespace volsum::pm::x11 {

FrameWindows::~FrameWindows() {
  for (auto& [id, f] : frames_) release(f);
}

FrameWindow* FrameWindows::find(std::uint32_t frame) {
  auto it = frames_.find(frame);
  return it == frames_.end() ? nullptr : &it->second;
}

FrameWindow* FrameWindows::byWindow(::Window window, std::uint32_t* frame) {
  for (auto& [id, f] : frames_) {
    if (f.window == window) {
      *frame = id;
      return &f;
    }
  }
  return nullptr;
}

::Window FrameWindows::windowOf(std::uint32_t frame) const {
  // Looks up without at(), so asking about an unknown owner adds no entry.
  auto it = frames_.find(frame);
  return it == frames_.end() ? 0 : it->second.window;
}

void FrameWindows::createWindow(FrameWindow& f, const FramePlacement& p) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = colors_.color(Rgb{204, 204, 204})->pixel;
  // On a resize the server keeps the old picture at the top left until the new buffer is copied.
  attributes.bit_gravity = NorthWestGravity;
  attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                          StructureNotifyMask | PropertyChangeMask | PointerMotionMask |
                          LeaveWindowMask;
  attributes.override_redirect = p.popup ? True : False;
  attributes.save_under = p.popup ? True : False;
  f.window = XCreateWindow(
      x_.display, x_.root, p.x, p.y, static_cast<unsigned>(p.width),
      static_cast<unsigned>(p.height), 0, x_.depth, InputOutput, x_.visual,
      CWBackPixel | CWBitGravity | CWEventMask | CWOverrideRedirect | CWSaveUnder, &attributes);
}

void FrameWindows::sizeBuffer(FrameWindow& f, int width, int height) {
  // A buffer of the same size keeps its picture; a new pixmap starts with undefined contents, so
  // the frame has to be drawn in full.
  if (f.pixmap != 0 && f.width == width && f.height == height) return;
  // The draw refers to the pixmap, so it goes first.
  if (f.draw != nullptr) XftDrawDestroy(f.draw);
  if (f.pixmap != 0) XFreePixmap(x_.display, f.pixmap);
  f.width = width;
  f.height = height;
  f.pixmap = XCreatePixmap(x_.display, f.window, static_cast<unsigned>(f.width),
                           static_cast<unsigned>(f.height), static_cast<unsigned>(x_.depth));
  f.draw = XftDrawCreate(x_.display, f.pixmap, x_.visual, x_.colormap);
}

void FrameWindows::copyToWindow(FrameWindow& f) {
  if (f.pixmap == 0) return;
  XCopyArea(x_.display, f.pixmap, f.window, x_.gc, 0, 0, static_cast<unsigned>(f.width),
            static_cast<unsigned>(f.height), 0, 0);
}

void FrameWindows::forget(std::uint32_t frame) {
  auto it = frames_.find(frame);
  if (it == frames_.end()) return;
  release(it->second);
  frames_.erase(it);
}

void FrameWindows::release(FrameWindow& f) {
  if (f.draw != nullptr) XftDrawDestroy(f.draw);
  if (f.pixmap != 0) XFreePixmap(x_.display, f.pixmap);
  if (f.window != 0) XDestroyWindow(x_.display, f.window);
  // With the handles back at zero, releasing the entry again would free nothing twice.
  f = FrameWindow{};
}

}  // namespace volsum::pm::x11
