#pragma once
// The one drawing surface of the window system. A control measures and paints itself once,
// against this interface, in the surface's own units (x right, y down from the window's top
// left); the surface decides what a box, a focus mark or an icon looks like. Two surfaces
// carry it out: one over the screen's cell grid (a unit is a cell; boxes become line and shade
// characters) and one over a window's pixel canvas (a unit is a pixel; boxes become rings of
// grey levels). Nothing above the surfaces asks which one it has.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/pm/templates/pm_types.h"
#include "platform/pm/window_system/canvas.h"
#include "platform/pm/window_system/cell_grid.h"

namespace volsum::pm {
class Device;
}

namespace volsum::pm {

/// A rectangle in a surface's units, half-open, x right and y down from a window's top left.
using Rect = PixelRect;

/// The boxes controls are drawn in.
enum class BoxType : std::uint8_t {
  Raised,         ///< a push button
  DefaultRaised,  ///< the default push button
  Pressed,        ///< a push button held down
  Sunken,         ///< a list box, an entry field
  SunkenShaft,    ///< a slider's shaft
  Popup,          ///< a pop-up menu
  Frame,          ///< a frame's border with its title bar across the top (`under`: the bar)
  Group,          ///< a group box's lines (`under`: the colour of the lines where they are drawn)
  SliderArm,      ///< a slider's arm
};

/// The colours a box is asked for: the face inside it, the colour of what it stands on (its
/// parent's background), and whether the control has the keyboard.
struct BoxColours {
  std::optional<Rgb> face;  ///< none: the inside is left as it is
  Rgb under;
  bool focused = false;
};

/// What a box leaves for its content: the rectangle inside its edges and the face colour it
/// filled that rectangle with (a surface may show the face in colours of its own).
struct BoxInside {
  Rect inner;
  std::optional<Rgb> face;
};

/// A unit of a surface: x right and y down from a window's top left.
struct SurfacePoint {
  int x = 0, y = 0;
};

/// How a control shows that it has the keyboard.
enum class FocusStyle : std::uint8_t {
  Caret,  ///< at one place (a push button's label): the text cursor, or a dotted rectangle
  Line,   ///< along a line of a list: that line underlined, or a dotted rectangle around it
};

/// The parts of a scroll bar: the track along it, the arrows at its ends (pointing up, down,
/// left or right), the thumb, and the corner where a vertical and a horizontal bar meet.
enum class ScrollBarPart : std::uint8_t {
  Track,
  ArrowUp,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  Thumb,
  Corner
};

/// Measures in a surface's units, usable outside a paint too (for layout and hit tests).
class SurfaceMetrics {
 public:
  virtual ~SurfaceMetrics() = default;
  /// A window's size in this surface's units.
  virtual int width(HWND hwnd) = 0;
  virtual int height(HWND hwnd) = 0;
  /// The width of some characters, the height of a line and the average character width in a
  /// font.
  virtual int textWidth(const FontRequest& font, std::u32string_view chars) = 0;
  virtual int lineHeight(const FontRequest& font) = 0;
  virtual int charWidth(const FontRequest& font) = 0;
  /// The rectangle a box of this type over `r` leaves for its content.
  virtual Rect inside(const Rect& r, BoxType type) = 0;
  /// The breadth of a scroll bar, and the room kept between a box's edge and its text.
  virtual int scrollBarBreadth() = 0;
  virtual int textMargin() = 0;
  /// Whether an icon shows at its own size (pixels), not fitted to the window (cells).
  virtual bool iconsAtOwnSize() = 0;
  /// The surface's pixels that each pixel of the window system's own measures takes (those
  /// measures are drawn for a dialog font about 16 pixels high: 96 dpi): 2 where the dialog
  /// font is twice that, so that bevels, scroll bars, arrows, icons and a slider's parts grow
  /// with the dialog units. 1 in cells, where a unit is a cell.
  virtual int pixelScale() = 0;
  /// How much of a window's width shows (a window cut off by the screen's edge shows less).
  virtual int visibleWidth(HWND hwnd) = 0;
  /// Where a group box's text starts in its top line.
  virtual int groupTitleInset() = 0;
  /// Where a window is on the surface its paints go to: on the screen's cells, or in the
  /// pixels of its top-level window (not clipped).
  virtual Rect place(HWND hwnd) = 0;
  /// The point in a window's own coordinates (pixels from its lower left) of a point of the
  /// surface (the middle of a cell).
  virtual POINTL toWindow(HWND hwnd, int x, int y) = 0;

  /// The length of each arrow at the ends of a scroll bar over `bar`, and the shortest its
  /// thumb gets.
  virtual int scrollArrowLength(const Rect& bar, bool vertical) = 0;
  virtual int shortestThumb() = 0;

  /// The window pixels one unit spans across and down (a cell 8 x 16, a pixel 1 x 1): what
  /// turns a program's measures in pixels into units.
  virtual int pixelsPerUnitAcross() = 0;
  virtual int pixelsPerUnitDown() = 0;
  /// The window point (pixels, origin at the window's lower left) of a unit's top left, and
  /// the unit (x right, y down) that holds a window point.
  virtual POINTL windowPoint(HWND hwnd, int x, int y) = 0;
  virtual SurfacePoint unitAt(HWND hwnd, LONG x, LONG y) = 0;
  /// Where a run `width` units wide starts so that it stands centred on the unit at x; a run
  /// that cannot be centred exactly leans right in cells (its first character over the unit)
  /// and left in pixels.
  virtual int centredOn(int x, int width) = 0;
};

/// Drawing one window in a paint: everything is clipped to what of the window may be drawn.
class Surface {
 public:
  virtual ~Surface() = default;
  /// The window's measures.
  virtual SurfaceMetrics& metrics() = 0;
  /// The whole window.
  virtual Rect bounds() = 0;
  /// Fills a rectangle with a colour.
  virtual void fill(const Rect& r, Rgb colour) = 0;
  /// A run of characters with the top of its line at y, in a font (bold where it asks); `bg`
  /// fills under the characters (none: they stand on what is there), `underline` indexes the
  /// character to underline (-1: none) and at most `maxWidth` units are used (-1: no limit).
  /// Returns the units used.
  virtual int text(int x, int y, std::u32string_view chars, const FontRequest& font, Rgb fg,
                   std::optional<Rgb> bg, int underline = -1, int maxWidth = -1) = 0;
  /// A box drawn over `r`; gives the rectangle inside it and the face it filled there.
  virtual BoxInside box(const Rect& r, BoxType type, const BoxColours& colours) = 0;
  /// The focus mark: around `r`, or at the caret (x, y) where the surface shows a cursor.
  virtual void focusMark(const Rect& r, int caretX, int caretY, FocusStyle style, Rgb colour) = 0;
  /// An icon over `r`, given in every size it has (the first the icon's own): at its own size
  /// times the pixel scale against the lower left (drawn from the size nearest that), or the
  /// first fitted to `r`.
  virtual void icon(const std::vector<const IconImage*>& sizes, const Rect& r) = 0;
  /// A rectangle of the window's own coordinates (pixels from its lower left, as the Win*
  /// calls give them) on this surface: every cell it touches, or its pixels.
  virtual Rect fromWindow(const RECTL& r) = 0;
  /// Fills such a rectangle with a colour, through (WinFillRect).
  virtual void fillWindowRect(const RECTL& r, Rgb colour) = 0;

  /// A part of a scroll bar over `r`; `active`: the bar can scroll (its arrows show it).
  virtual void scrollBarPart(const Rect& r, ScrollBarPart part, bool active) = 0;

  /// The surface of a presentation space (a surface that draws nothing for an unknown one).
  static std::unique_ptr<Surface> of(HPS hps);

  /// A rectangle in the window's own pixels, origin at its lower left (what an owner drawing a
  /// part is given).
  virtual RECTL windowRect(const Rect& r) = 0;
  /// A tick mark `pixels` long (a program's measure) at x, growing from the edge at y up (away
  /// from a shaft below it) or down: in cells a column of block eighths (a line going down), in
  /// pixels a line one pixel wide that keeps a pixel from the edge (each pixel of the length,
  /// the width and the gap times the pixel scale).
  virtual void tick(int x, int y, int pixels, bool up, Rgb colour) = 0;
};

/// The metrics of the running window system's surface (null outside WinInitialize).
SurfaceMetrics* surfaceMetrics();
/// The metrics of the surface a device's paints have.
std::unique_ptr<SurfaceMetrics> makeSurfaceMetrics(Device& device);

}  // namespace volsum::pm
