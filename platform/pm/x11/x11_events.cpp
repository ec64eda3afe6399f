#include "platform/pm/x11/x11_events.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace volsum::pm::x11 {
namespace {

InputEvent frameEvent(FrameEvent::What what, std::uint32_t frame, int x = 0, int y = 0) {
  InputEvent e;
  e.kind = InputEvent::Kind::Frame;
  e.frame = FrameEvent{what, frame, x, y};
  return e;
}

}  // namespace

InputEvent nextInputEvent(const Connection& x, FrameWindows& frames, const WindowManager& wm,
                          std::int64_t deadlineMs) {
  for (;;) {
    // With a time to wait: the connection polled until an event is there or the time passed.
    if (deadlineMs >= 0 && XPending(x.display) == 0) {
      pollfd connection{ConnectionNumber(x.display), POLLIN, 0};
      const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
      const auto left = static_cast<int>(std::max<std::int64_t>(deadlineMs - now, 0));
      if (poll(&connection, 1, left) == 0) {
        InputEvent timeout;
        timeout.kind = InputEvent::Kind::Timeout;
        return timeout;
      }
      if (XPending(x.display) == 0) continue;  // a signal, or bytes that made no event
    }
    XEvent event;
    XNextEvent(x.display, &event);
    std::uint32_t frame = 0;
    FrameWindow* f = frames.byWindow(event.xany.window, &frame);
    if (f == nullptr && event.type != MappingNotify) continue;
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0) {
          frames.copyToWindow(*f);
          XFlush(x.display);
        }
        break;
      case ConfigureNotify: {
        if (f->look.popup) break;
        // Where the window is on the screen, whoever reparented it.
        int left = 0, top = 0;
        ::Window child = 0;
        XTranslateCoordinates(x.display, f->window, x.root, 0, 0, &left, &top, &child);
        if (left == f->look.x && top == f->look.y) break;
        f->look.x = left;
        f->look.y = top;
        return frameEvent(FrameEvent::What::Moved, frame, left, top);
      }
      case UnmapNotify:
        if (f->unmapping) {
          f->unmapping = false;
        } else if (f->mapped && !f->look.popup) {
          f->iconic = true;
          return frameEvent(FrameEvent::What::Minimized, frame);
        }
        break;
      case MapNotify:
        if (f->iconic) {
          f->iconic = false;
          return frameEvent(FrameEvent::What::Restored, frame);
        }
        break;
      case KeyPress: {
        char text[32];
        KeySym keysym = 0;
        XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        const unsigned state = event.xkey.state;
        const KeyModifiers modifiers{(state & ShiftMask) != 0, (state & ControlMask) != 0,
                                     (state & Mod1Mask) != 0};
        if (std::optional<InputEvent> e = keyFromKeysym(keysym, modifiers)) return *e;
        break;
      }
      case ButtonPress:
      case ButtonRelease: {
        const int button = static_cast<int>(event.xbutton.button);
        const bool press = event.type == ButtonPress;
        if (button < 1 || button > 5 || (button >= 4 && !press)) break;  // the wheel: one step
        InputEvent e = mouseEvent(0, 0, button, press);
        e.mouse.frame = frame;
        e.mouse.x = event.xbutton.x;
        e.mouse.y = event.xbutton.y;
        return e;
      }
      case MotionNotify:
      case LeaveNotify: {
        // Only where the pointer is now: the moves queued right behind this one are past. A
        // move queued after a press or a release is not: taken early, it would come before the
        // press (a quick drag of a scroll thumb would then move nothing).
        while (event.type == MotionNotify && XEventsQueued(x.display, QueuedAlready) > 0) {
          XEvent next;
          XPeekEvent(x.display, &next);
          if (next.type != MotionNotify || next.xmotion.window != f->window) break;
          XNextEvent(x.display, &event);
        }
        InputEvent e = mouseEvent(0, 0, 0, false);
        e.mouse.frame = frame;
        e.mouse.x = event.type == MotionNotify ? event.xmotion.x : -1;
        e.mouse.y = event.type == MotionNotify ? event.xmotion.y : -1;
        return e;
      }
      case ClientMessage:
        if (wm.isCloseRequest(event.xclient)) return frameEvent(FrameEvent::What::Close, frame);
        break;
      case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        break;
      default:
        break;
    }
  }
}

}  // namespace volsum::pm::x11
