#pragma once
// The X device's canvas: the window system's pixel drawing (fills, text, icon images,
// triangles, all within a clip rectangle) on the back buffer of one frame's window at a time.

#include <string_view>

#include "platform/pm/x11/x11_colors.h"
#include "platform/pm/x11/x11_connection.h"
#include "platform/pm/x11/x11_fonts.h"
#include "platform/pm/x11/x11_frames.h"

namespace volsum::pm::x11 {

/// Draws on the back buffer of the frame window begin() names, in the colours and fonts of the
/// device (fills and text through the window's draw, images and triangles through the
/// connection's graphics context). It owns nothing; the window stays the frames' own.
class PixmapCanvas : public Canvas {
 public:
  PixmapCanvas(const Connection& connection, Colors& colors, Fonts& fonts)
      : x_(connection), colors_(colors), fonts_(fonts) {}

  /// Draws on f's back buffer from now on, clipped to the whole of it. f must have one
  /// (FrameWindows::sizeBuffer()).
  void begin(FrameWindow& f);
  /// Draws on f no more if it draws on it (f is about to go).
  void stopDrawingOn(const FrameWindow& f);

  // Canvas.
  void setClip(const PixelRect& r) override;
  void fill(const PixelRect& r, Rgb colour) override;
  void text(int x, int baseline, std::u32string_view chars, const FontRequest& request,
            Rgb colour) override;
  void image(const IconImage& icon, const PixelRect& r) override;
  void triangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgb colour) override;

 private:
  const Connection& x_;
  Colors& colors_;
  Fonts& fonts_;
  FrameWindow* current_ = nullptr;  // the window drawn on
  PixelRect clip_;
};

}  // namespace volsum::pm::x11
