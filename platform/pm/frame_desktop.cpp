// The two desktops of the frames: drawn by the window system, or a window manager's.

#include "platform/pm/frame_desktop.h"

#include "platform/pm/canvas.h"
#include "platform/pm/frame_data.h"
#include "platform/pm/system.h"

namespace volsum::pm {
namespace {

// Chooses, for each frame, between the window system's own handling and a window manager's. The
// drawn desktop puts icons in the system's slots and moves frames with the keyboard tracker; the
// managed one passes top-level frames to the window manager and falls back to the drawn behaviour
// for the rest.
class DrawnDesktop : public FrameDesktop {
 public:
  bool decorates(HWND) override { return false; }
  void iconify(HWND frame) override { currentSystem()->iconSlots().push_back(frame); }
  void move(HWND frame) override { openFrameTracker(frame, FrameTrack::Move); }
};

class ManagedDesktop final : public DrawnDesktop {
 public:
  // Only a reference is kept, so `windows` must outlive this desktop.
  explicit ManagedDesktop(DesktopWindows& windows) : windows_(windows) {}
  bool decorates(HWND frame) override {
    Window* w = currentSystem()->window(frame);
    // A frame inside another window has a different parent and stays undecorated.
    return w != nullptr && w->parent == HWND_DESKTOP;
  }
  void iconify(HWND frame) override {
    if (decorates(frame)) {
      windows_.iconify(frame);  // the window manager keeps the icon
    } else {
      DrawnDesktop::iconify(frame);
    }
  }
  void move(HWND frame) override {
    if (decorates(frame)) {
      windows_.move(frame);
    } else {
      DrawnDesktop::move(frame);
    }
  }
  void forget(HWND frame) override {
    // The parent test needs the window to exist still, so this must run before the frame is
    // removed.
    if (decorates(frame)) windows_.forget(frame);
  }

 private:
  DesktopWindows& windows_;
};

}  // namespace

std::unique_ptr<FrameDesktop> makeDrawnDesktop() { return std::make_unique<DrawnDesktop>(); }

std::unique_ptr<FrameDesktop> makeManagedDesktop(DesktopWindows& windows) {
  return std::make_unique<ManagedDesktop>(windows);
}

}  // namespace volsum::pm
