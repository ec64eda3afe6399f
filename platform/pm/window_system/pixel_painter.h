#pragma once
// Drawing into a presentation space in pixels, on a device whose frames are windows of their
// own: rectangles, text in a window's font with its mnemonic underlined, bevelled boxes from a
// table of box types, the dotted focus rectangle, and icons as bitmaps.

#include <string_view>

#include "platform/pm/window_system/canvas.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// The font of a window: its PP_FONTNAMESIZE ("10.System Monospaced": the monospaced face at
/// 10 points), else the frame's, else the dialog font (the proportional face at 10 points).
FontRequest fontOf(HWND hwnd);
/// The font a presentation parameter names ("points.face name"); nullopt for another text.
std::optional<FontRequest> parseFontName(std::string_view name);
/// The font of dialogs that name none.
inline constexpr FontRequest kDialogFont{FontFace::Proportional, 10, false};
/// The font of tooltips: the monospaced face, as the listing's lines they explain.
inline constexpr FontRequest kTipFont{FontFace::Monospaced, 10, false};

/// How many pixels each pixel of the window system's own measures (bevels, scroll bars,
/// arrows, icons, a slider's parts, paddings: drawn for a dialog font 16 pixels high, as at
/// 96 dpi) takes on a desktop: the dialog font's line height in sixteenths, rounded, at least 1.
int pixelScale(DesktopWindows& windows);

/// One ring of a box: the grey of its top and left edges and of its bottom and right edges.
struct BoxRing {
  Rgb topLeft, bottomRight;
};
/// The rings of a box type, outermost first (each a pixel times the pixel scale).
std::vector<BoxRing> boxRings(BoxType type);

/// Drawing into a presentation space in the window's pixels (x right, y down from its top
/// left); invalid where the space is not drawn in pixels (a device of cells).
class PixelPainter {
 public:
  explicit PixelPainter(HPS hps);
  bool valid() const { return canvas_ != nullptr; }
  /// The pixel scale of the desktop drawn on (1 where there is none).
  int scale() const { return scale_; }
  /// The window's size in pixels.
  int width() const { return width_; }
  int height() const { return height_; }
  void fill(const PixelRect& r, Rgb colour);
  /// Text with the top of its line at `top`; `underline` indexes the character to underline
  /// (-1: none). Returns the width drawn.
  int text(int x, int top, std::u32string_view chars, const FontRequest& font, Rgb colour,
           int underline = -1);
  /// A box's rings drawn inside `r`, each `scale()` pixels thick; returns the rectangle
  /// inside them.
  PixelRect box(const PixelRect& r, BoxType type);
  /// A dotted rectangle along the inside of `r`: every other square of `scale()` pixels.
  void dottedRect(const PixelRect& r, Rgb colour);
  void image(const IconImage& icon, const PixelRect& r);
  void triangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgb colour);
  FontMetrics metrics(const FontRequest& font) const;
  int textWidth(const FontRequest& font, std::u32string_view chars) const;
  /// A window rectangle in the window's own coordinates (origin lower left), for OWNERITEM.
  RECTL pmRect(const PixelRect& r) const;
  /// The window rectangle of a window-coordinate rectangle (origin lower left).
  PixelRect fromPm(const RECTL& r) const;

 private:
  PixelRect onCanvas(const PixelRect& r) const;
  Canvas* canvas_ = nullptr;
  DesktopWindows* windows_ = nullptr;
  int left_ = 0, top_ = 0;  // the window's top left on the canvas
  int width_ = 0, height_ = 0;
  int scale_ = 1;
};

}  // namespace volsum::pm
