#pragma once
// Drawing in pixels, for a device that shows each top-level frame as a window of its own on a
// desktop: the fonts it has, a canvas per window, and the window's place and look on the
// desktop. The window system draws its controls through this without knowing the device.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pm/templates/dialog_template.h"
#include "platform/pm/window_system/cell_grid.h"

namespace volsum::pm {

/// A rectangle of pixels, half-open, x to the right and y down from a window's top left.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  PixelRect intersect(const PixelRect& o) const;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

/// The two faces the window system asks for.
enum class FontFace : std::uint8_t { Proportional, Monospaced };

/// A font: its face and size in points (at the screen's resolution), and whether it is bold.
struct FontRequest {
  FontFace face = FontFace::Proportional;
  int points = 10;
  bool bold = false;
  friend bool operator==(const FontRequest&, const FontRequest&) = default;
};

/// A font's measures in pixels: the line height (ascent + descent) and the average character
/// width (of text: the letters and the space weighted by how often they occur).
struct FontMetrics {
  int ascent = 12, descent = 4, averageWidth = 7;
  int height() const { return ascent + descent; }
};

/// Drawing on one window, in its pixels (x right, y down from the top left). Everything
/// drawn is clipped to the clip rectangle.
class Canvas {
 public:
  virtual ~Canvas() = default;
  /// Sets the clip rectangle (window pixels); drawing outside it leaves no trace.
  virtual void setClip(const PixelRect& clip) = 0;
  /// Fills a rectangle.
  virtual void fill(const PixelRect& rect, Rgb colour) = 0;
  /// Draws characters with the left end of their baseline at (x, baseline).
  virtual void text(int x, int baseline, std::u32string_view chars, const FontRequest& font,
                    Rgb colour) = 0;
  /// Draws an icon image scaled to a rectangle (transparent pixels leave what is under them).
  virtual void image(const IconImage& icon, const PixelRect& rect) = 0;
  /// Fills a triangle.
  virtual void triangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgb colour) = 0;
};

/// Where and how a top-level window shows on the desktop.
struct FramePlacement {
  int x = 0, y = 0;  ///< the window's top left on the screen
  int width = 0, height = 0;
  std::uint32_t owner = 0;   ///< the frame this one belongs to (a dialog of it), 0 for none
  bool modal = false;        ///< its owner takes no input while it shows
  bool fixedSize = false;    ///< not resizable (a dialog border)
  bool popup = false;        ///< a pop-up menu: no decorations, above its owner
  bool minimizable = false;  ///< the window manager offers to minimise it
  std::string title;         ///< UTF-8
  std::vector<const IconImage*> icons;  ///< every size the icon has; empty: none
};

/// A device that shows each top-level frame as a window of its own on a desktop, drawn in
/// pixels. Frames are named by their window handles.
class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;
  /// The screen's size in pixels.
  virtual int screenWidth() = 0;
  virtual int screenHeight() = 0;
  /// A font's measures, and the width of some characters in it.
  virtual FontMetrics metrics(const FontRequest& font) = 0;
  virtual int textWidth(const FontRequest& font, std::u32string_view chars) = 0;
  /// Creates or updates the window of a frame with this place and look, and gives the canvas
  /// to draw its picture on; show() puts the picture on the screen (mapping the window).
  virtual Canvas& draw(std::uint32_t frame, const FramePlacement& placement) = 0;
  virtual void show(std::uint32_t frame) = 0;
  /// Takes a frame's window off the screen (it may be drawn again later).
  virtual void hide(std::uint32_t frame) = 0;
  /// Iconifies a frame's window (the window manager keeps it on its task bar).
  virtual void iconify(std::uint32_t frame) = 0;
  /// Asks the window manager to move a frame's window by the keyboard (as its own Move does).
  virtual void move(std::uint32_t frame) = 0;
  /// Gives a frame's window the keyboard.
  virtual void focus(std::uint32_t frame) = 0;
  /// Forgets a frame that was destroyed (its window goes).
  virtual void forget(std::uint32_t frame) = 0;
};

}  // namespace volsum::pm
