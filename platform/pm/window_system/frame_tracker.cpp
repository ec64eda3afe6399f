// Moving or sizing a frame with the arrow keys until Enter (keep) or Esc (back as it was).

#include <algorithm>

#include "platform/pm/window_system/frame_data.h"
#include "platform/pm/window_system/pm_win.h"

namespace volsum::pm {
namespace {

// The smallest frame sizing makes.
constexpr LONG kMinCx = 12 * kCellWidth, kMinCy = 3 * kCellHeight;

class FrameTracker : public Tracker {
 public:
  FrameTracker(HWND frame, FrameTrack mode) : frame_(frame), mode_(mode) {
    Window* w = currentSystem()->window(frame);
    x_ = w->x;
    y_ = w->y;
    cx_ = w->cx;
    cy_ = w->cy;
  }

  void key(const KeyEvent& key) override {
    System* s = currentSystem();
    Window* w = s->window(frame_);
    if (w == nullptr) {
      s->closeTracker();
      return;
    }
    if (key.key == Key::Enter || key.key == Key::Esc) {
      if (key.key == Key::Esc) {
        w->x = x_;
        w->y = y_;
        w->cx = cx_;
        w->cy = cy_;
      }
      s->closeTracker();
      return;
    }
    // The arrow's direction in cells, rows growing downwards.
    int dcol = key.key == Key::Left ? -1 : key.key == Key::Right ? 1 : 0;
    int drow = key.key == Key::Up ? -1 : key.key == Key::Down ? 1 : 0;
    if (dcol == 0 && drow == 0) return;
    if (mode_ == FrameTrack::Move) {
      LONG step = key.ctrl ? 8 : 1;
      w->x += dcol * kCellWidth * step;
      w->y -= drow * kCellHeight * step;
      s->send(frame_, WM_MOVE, MPVOID, MPVOID);
      return;
    }
    // The left and the top edge stay where they are; only shrinking stops at the smallest size.
    if (dcol < 0) w->cx = std::max(w->cx - kCellWidth, kMinCx);
    if (dcol > 0) w->cx += kCellWidth;
    if (drow > 0 || (drow < 0 && w->cy - kCellHeight >= kMinCy)) {
      w->cy += drow * kCellHeight;
      w->y -= drow * kCellHeight;
    }
    s->send(frame_, WM_SIZE, MPVOID, MPFROM2SHORT(w->cx, w->cy));
  }

  void mouse(const MouseEvent& m) override {
    if (m.press) currentSystem()->closeTracker();
  }
  void draw(CellGrid&) override {}
  std::string hint() const override {
    return mode_ == FrameTrack::Move
               ? " Move: arrow keys (Ctrl: faster)  Enter keeps the place  Esc goes back"
               : " Size: arrow keys move the right and the bottom edge  Enter keeps  Esc goes back";
  }
  bool alive() const override { return currentSystem()->window(frame_) != nullptr; }

 private:
  HWND frame_;
  FrameTrack mode_;
  LONG x_, y_, cx_, cy_;
};

}  // namespace

void openFrameTracker(HWND frame, FrameTrack mode) {
  currentSystem()->openTracker(std::make_unique<FrameTracker>(frame, mode));
}

}  // namespace volsum::pm
