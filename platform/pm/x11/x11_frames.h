#pragma once
// The X windows of the X device: one top-level X window per frame the window system shows on
// the desktop, each with the back buffer its picture is drawn into and copied from.

#include <cstdint>
#include <map>

#include "platform/pm/x11/x11_colors.h"
#include "platform/pm/x11/x11_connection.h"

namespace volsum::pm::x11 {

/// One frame's X window and its back buffer.
struct FrameWindow {
  ::Window window = 0;        ///< 0 until FrameWindows::createWindow()
  Pixmap pixmap = 0;          ///< the back buffer (0: none yet)
  XftDraw* draw = nullptr;    ///< text and fills on the back buffer
  int width = 0, height = 0;  ///< the back buffer's size
  bool mapped = false;        ///< we asked for it to show
  bool iconic = false;        ///< the window manager keeps it as an icon
  bool unmapping = false;     ///< an UnmapNotify of our own hide is on its way
  FramePlacement look;        ///< what its properties say (WindowManager::setProperties())
  bool placed = false;        ///< its properties were set once
};

/// The frames' windows by frame handle. It owns every X window, back buffer and draw of them:
/// forget() destroys one frame's, and they all go when it goes.
class FrameWindows {
 public:
  FrameWindows(const Connection& connection, Colors& colors) : x_(connection), colors_(colors) {}
  ~FrameWindows();
  FrameWindows(const FrameWindows&) = delete;
  FrameWindows& operator=(const FrameWindows&) = delete;

  /// The entry of `frame`, a new one without an X window the first time it is asked for. The
  /// entry stays where it is until forget().
  FrameWindow& at(std::uint32_t frame) { return frames_[frame]; }
  /// The entry of `frame`, null for none.
  FrameWindow* find(std::uint32_t frame);
  /// The entry whose X window is `window` (its frame in `*frame`), null for none.
  FrameWindow* byWindow(::Window window, std::uint32_t* frame);
  /// The X window of `frame`, 0 where it has none.
  ::Window windowOf(std::uint32_t frame) const;

  /// Creates f's X window at p's place and size, with the events the device takes; a pop-up's
  /// is override-redirect (no window manager between) and saves what is under it.
  void createWindow(FrameWindow& f, const FramePlacement& p);
  /// Gives f a back buffer (and its draw) of this size, unless it has one of it already.
  void sizeBuffer(FrameWindow& f, int width, int height);
  /// Copies f's back buffer to its window (nothing before it has one).
  void copyToWindow(FrameWindow& f);
  /// Destroys the window and back buffer of `frame` and forgets its entry.
  void forget(std::uint32_t frame);

 private:
  void release(FrameWindow& f);

  const Connection& x_;
  Colors& colors_;
  std::map<std::uint32_t, FrameWindow> frames_;
};

}  // namespace volsum::pm::x11
