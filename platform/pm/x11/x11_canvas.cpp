/*
 * Draws on the back buffer of one frame window through two routes: fills and text go through its
 * Xft draw, images and triangles through the connection's graphics context. begin() must come
 * before the drawing calls, since they reach the buffer through current_. setClip() gives both
 * routes the same clip, and clip_ keeps a copy that lets fills and text drop work before it
 * reaches the server.
 */
#include "platform/pm/x11/x11_canvas.h"

#include <algorithm>
#include <map>
#include <vector>

namespace volsum::pm::x11 {
namespace {

// X rectangles and points hold 16-bit values; a plain cast would wrap 40000 to -25536, where this
// stops at 32767.
short clampShort(int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); }
unsigned short clampSize(int v) { return static_cast<unsigned short>(std::clamp(v, 0, 65535)); }

}  // namespace

void PixmapCanvas::begin(FrameWindow& f) {
  current_ = &f;
  // Replaces the clip left by the window drawn on before, which may have had another size.
  setClip(PixelRect{0, 0, f.width, f.height});
}

void PixmapCanvas::stopDrawingOn(const FrameWindow& f) {
  if (current_ == &f) current_ = nullptr;
}

void PixmapCanvas::setClip(const PixelRect& r) {
  clip_ = r.intersect(PixelRect{0, 0, current_->width, current_->height});
  XRectangle rect{clampShort(clip_.x), clampShort(clip_.y), clampSize(clip_.width),
                  clampSize(clip_.height)};
  XftDrawSetClipRectangles(current_->draw, 0, 0, &rect, 1);
  XSetClipRectangles(x_.display, x_.gc, 0, 0, &rect, 1, Unsorted);
}

void PixmapCanvas::fill(const PixelRect& r, Rgb colour) {
  const PixelRect c = r.intersect(clip_);
  if (c.empty()) return;
  XftDrawRect(current_->draw, colors_.color(colour), c.x, c.y, static_cast<unsigned>(c.width),
              static_cast<unsigned>(c.height));
}

void PixmapCanvas::text(int x, int baseline, std::u32string_view chars, const FontRequest& request,
                        Rgb colour) {
  const Fonts::Face& fc = fonts_.face(request);
  XftFont* f = fc.font;
  // The test on x also keeps the subtraction below above zero: x = 90 with the clip ending at 100
  // leaves at most 10 characters.
  if (f == nullptr || chars.empty() || x >= clip_.right()) return;
  // Only what can reach the clip goes to the server: a glyph is at least a pixel wide, and
  // a request of an unbounded text ends the connection.
  chars = chars.substr(0, std::min(chars.size(), static_cast<std::size_t>(clip_.right() - x)));
  std::vector<FcChar32> glyphs = fonts_.glyphs(f, chars);
  if (fc.pitch > 0) {
    // Each character centred in a cell of the pitch.
    std::vector<XftCharSpec> specs;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      XGlyphInfo extents{};
      XftTextExtents32(x_.display, f, &glyphs[i], 1, &extents);
      // Half of what the advance leaves of the pitch goes in front: with pitch 10 and advance 6,
      // the third character lands at x + 20 + 2.
      const int at = x + static_cast<int>(i) * fc.pitch + (fc.pitch - extents.xOff) / 2;
      specs.push_back(XftCharSpec{glyphs[i], static_cast<short>(std::clamp(at, -32768, 32767)),
                                  static_cast<short>(std::clamp(baseline, -32768, 32767))});
    }
    XftDrawCharSpec(current_->draw, colors_.color(colour), f, specs.data(),
                    static_cast<int>(specs.size()));
    return;
  }
  XftDrawString32(current_->draw, colors_.color(colour), f, x, baseline, glyphs.data(),
                  static_cast<int>(glyphs.size()));
}

void PixmapCanvas::image(const IconImage& icon, const PixelRect& r) {
  if (icon.cx == 0 || icon.cy == 0 || icon.pixels.size() != std::size_t{icon.cx} * icon.cy) return;
  // Grouped by palette index, so each colour needs one change of foreground and one call for all
  // its rectangles.
  std::map<std::uint8_t, std::vector<XRectangle>> byColour;
  for (int y = 0; y < icon.cy; ++y) {
    // Each edge is scaled from the icon's origin, so neighbouring pixels share it and leave no
    // gap: 4 rows in a height of 10 have edges at 0, 2, 5, 7 and 10.
    const int y0 = r.y + y * r.height / icon.cy, y1 = r.y + (y + 1) * r.height / icon.cy;
    for (int x = 0; x < icon.cx; ++x) {
      const std::uint8_t index =
          icon.pixels[static_cast<std::size_t>(y) * icon.cx + static_cast<std::size_t>(x)];
      if (index == IconImage::kTransparent || index >= icon.palette.size()) continue;
      const int x0 = r.x + x * r.width / icon.cx, x1 = r.x + (x + 1) * r.width / icon.cx;
      // Shrinking leaves some pixels without area: at half size, pixel 0 spans 0 to 0 and is
      // dropped, pixel 1 spans 0 to 1 and is drawn.
      if (x1 <= x0 || y1 <= y0) continue;
      byColour[index].push_back(
          XRectangle{clampShort(x0), clampShort(y0), clampSize(x1 - x0), clampSize(y1 - y0)});
    }
  }
  for (auto& [index, rects] : byColour) {
    XSetForeground(x_.display, x_.gc, colors_.color(rgbFromLong(icon.palette[index]))->pixel);
    XFillRectangles(x_.display, current_->pixmap, x_.gc, rects.data(),
                    static_cast<int>(rects.size()));
  }
}

void PixmapCanvas::triangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgb colour) {
  XPoint points[3] = {{clampShort(x0), clampShort(y0)},
                      {clampShort(x1), clampShort(y1)},
                      {clampShort(x2), clampShort(y2)}};
  XSetForeground(x_.display, x_.gc, colors_.color(colour)->pixel);
  // Three points always form a convex shape, so the Convex hint holds for every input.
  XFillPolygon(x_.display, current_->pixmap, x_.gc, points, 3, Convex, CoordModeOrigin);
}

}  // namespace volsum::pm::x11
