/*
 * Draws in one window's own pixel coordinates, x to the right and y down from its top left, onto
 * the canvas behind its presentation space. The constructor turns the handle into a canvas, an
 * origin, a size and a pixel scale, and the drawing methods then add that origin, directly or
 * through onCanvas(). Where no canvas was found, the drawing calls do nothing. Bevels come from a
 * small table of grey rings, which boxRings() decodes both for box() and for callers that paint on
 * a canvas themselves.
 */
#include "platform/pm/window_system/pixel_painter.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/surface.h"

namespace volsum::pm {
namespace {

// Grey levels by letter, as the box table spells them: 'A' black up to 'X' white.
constexpr Rgb grey(char level) {
  // The index is clamped, so a character outside the range gives black or white. 'M' is index 12,
  // and 12 * 255 / 23 gives 133; 'T' is index 19 and gives 210.
  const int i = std::clamp(level - 'A', 0, 23);
  const auto v = static_cast<std::uint8_t>(i * 255 / 23);
  return Rgb{v, v, v};
}

// Each box type as rings from the outside in, four letters a ring: top and left, then bottom
// and right (two letters each so that a ring can also be drawn in two greys per side later).
struct BoxSpelling {
  BoxType type;
  const char* rings;
};
constexpr BoxSpelling kBoxes[] = {
    {BoxType::Raised, "XXAA TTMM"},      {BoxType::DefaultRaised, "AAAA XXAA TTMM"},
    {BoxType::Pressed, "AAXX MMTT"},     {BoxType::Sunken, "MMXX AATT"},
    {BoxType::SunkenShaft, "MMXX AATT"}, {BoxType::Popup, "TTAA XXMM"},
    {BoxType::Frame, "TTAA XXMM"},       {BoxType::Group, "MMXX AATT"},
    {BoxType::SliderArm, "XXAA TTMM"},
};

}  // namespace

int pixelScale(DesktopWindows& windows) {
  // Adding 8 before the division rounds to the nearest sixteenth: a height of 23 gives 31 / 16 =
  // 1, while 24 gives 2. The lower bound of 1 matters because dottedRect() divides by the scale.
  const int height = windows.metrics(kDialogFont).height();
  return std::max((height + 8) / 16, 1);
}

// Rectangles that do not meet give a width or height of 0, not a negative one.
PixelRect PixelRect::intersect(const PixelRect& o) const {
  const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  const int x1 = std::min(right(), o.right()), y1 = std::min(bottom(), o.bottom());
  return PixelRect{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

// A type that is not in the table gives no rings, so box() then draws nothing and returns its
// rectangle unchanged.
std::vector<BoxRing> boxRings(BoxType type) {
  std::vector<BoxRing> out;
  for (const BoxSpelling& b : kBoxes) {
    if (b.type != type) continue;
    const std::string spelling = b.rings;
    // The step of 5 skips the space between rings, and of each pair only the first letter is read.
    // "XXAA TTMM" has 9 characters, so it is read at 0 and 5: first a ring of 255 over 0, then one
    // of 210 over 133.
    for (std::size_t at = 0; at + 4 <= spelling.size(); at += 5) {
      out.push_back(BoxRing{grey(spelling[at]), grey(spelling[at + 2])});
    }
  }
  return out;
}

std::optional<FontRequest> parseFontName(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  int points = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    // The limit is tested before the next digit is added, so the number can't pass 1009 and the
    // int can't overflow however many digits the name has.
    if (name[i] < '0' || name[i] > '9' || points > 100) return std::nullopt;
    points = points * 10 + (name[i] - '0');
  }
  if (points < 4) return std::nullopt;
  std::string face;
  for (char c : name.substr(dot + 1)) {
    if (c == '\0') break;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 may have.
    face.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  FontRequest request;
  request.points = points;
  // The words are looked for anywhere in the lowered face name, so "System Monospaced" matches by
  // "mono". An empty or unknown face is proportional.
  const bool mono = face.find("mono") != std::string::npos ||
                    face.find("courier") != std::string::npos ||
                    face.find("fixed") != std::string::npos;
  request.face = mono ? FontFace::Monospaced : FontFace::Proportional;
  request.bold = face.find("bold") != std::string::npos;
  return request;
}

FontRequest fontOf(HWND hwnd) {
  char name[64] = {};
  // Inherited: a control without a font of its own takes its dialog's.
  if (WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof name - 1, name, 0) > 0) {
    if (std::optional<FontRequest> request = parseFontName(name)) return *request;
  }
  return kDialogFont;
}

PixelPainter::PixelPainter(HPS hps) {
  System* s = currentSystem();
  // Each early return leaves canvas_ null, which is what valid() reports; the scale then stays 1
  // and the size 0.
  if (s == nullptr) return;
  PaintSpace* space = s->space(hps);
  if (space == nullptr || space->canvas == nullptr) return;
  canvas_ = space->canvas;
  windows_ = s->device().desktopWindows();
  if (windows_ != nullptr) scale_ = pixelScale(*windows_);
  const PixelRect place = s->metrics().place(space->hwnd);
  left_ = place.x;
  top_ = place.y;
  if (Window* w = s->window(space->hwnd)) {
    width_ = static_cast<int>(w->cx);
    height_ = static_cast<int>(w->cy);
  }
  canvas_->setClip(space->clip);
}

PixelRect PixelPainter::onCanvas(const PixelRect& r) const {
  return PixelRect{r.x + left_, r.y + top_, r.width, r.height};
}

void PixelPainter::fill(const PixelRect& r, Rgb colour) {
  if (canvas_ != nullptr && !r.empty()) canvas_->fill(onCanvas(r), colour);
}

int PixelPainter::text(int x, int top, std::u32string_view chars, const FontRequest& font,
                       Rgb colour, int underline) {
  if (canvas_ == nullptr || chars.empty()) return 0;
  const FontMetrics m = metrics(font);
  std::u32string safe;
  // Characters are replaced one for one, so `underline` still indexes the same character in the
  // replaced text.
  for (char32_t ch : chars) safe.push_back(safeGlyph(ch));
  // The canvas takes the baseline, hence the ascent added to the top of the line.
  canvas_->text(left_ + x, top_ + top + m.ascent, safe, font, colour);
  if (underline >= 0 && underline < static_cast<int>(safe.size())) {
    const std::u32string_view view(safe);
    const int before = textWidth(font, view.substr(0, static_cast<std::size_t>(underline)));
    const int width = textWidth(font, view.substr(static_cast<std::size_t>(underline), 1));
    // The line lies a third of the descent below the baseline, at least one pixel. fill() adds the
    // window's origin itself, so it must not be added here.
    fill(PixelRect{x + before, top + m.ascent + std::max(1, m.descent / 3), std::max(width, 1),
                   scale_},
         colour);
  }
  return textWidth(font, safe);
}

PixelRect PixelPainter::box(const PixelRect& r, BoxType type) {
  PixelRect inner = r;
  // A ring `scale_` pixels thick is that many rings of a pixel in its greys.
  for (const BoxRing& ring : boxRings(type)) {
    for (int k = 0; k < scale_; ++k) {
      // Each pass takes 2 pixels off both dimensions, so stopping below 2 keeps them from going
      // negative. Raised in 20 x 10 at scale 1 leaves 16 x 6.
      if (inner.width < 2 || inner.height < 2) return inner;
      fill(PixelRect{inner.x, inner.y, inner.width, 1}, ring.topLeft);
      fill(PixelRect{inner.x, inner.y, 1, inner.height}, ring.topLeft);
      fill(PixelRect{inner.x, inner.bottom() - 1, inner.width, 1}, ring.bottomRight);
      // Starting one pixel down leaves the top right corner in the top-left grey.
      fill(PixelRect{inner.right() - 1, inner.y + 1, 1, inner.height - 1}, ring.bottomRight);
      inner = PixelRect{inner.x + 1, inner.y + 1, inner.width - 2, inner.height - 2};
    }
  }
  return inner;
}

void PixelPainter::dottedRect(const PixelRect& r, Rgb colour) {
  if (r.empty()) return;
  // The dots of a checkerboard of squares `scale_` pixels wide anchored at the top left: the
  // far sides keep the pattern whether the sides are of odd or even length (a last square
  // cut by the far side is drawn in part).
  const int d = scale_;
  // Rounded up, so a cut square counts too: a width of 5 with squares of 2 gives 3 across, the
  // last 1 pixel wide.
  const int across = (r.width + d - 1) / d, down = (r.height + d - 1) / d;
  for (int i = 0; i < across; ++i) {
    const int x = r.x + i * d, w = std::min(d, r.right() - x);
    if (i % 2 == 0) fill(PixelRect{x, r.y, w, std::min(d, r.height)}, colour);
    // The bottom side is row down - 1 of the checkerboard. With 3 rows it repeats the top's even
    // squares; with 4 it takes the odd ones.
    if ((i + down - 1) % 2 == 0) {
      fill(PixelRect{x, std::max(r.bottom() - d, r.y), w, std::min(d, r.height)}, colour);
    }
  }
  for (int j = 0; j < down; ++j) {
    const int y = r.y + j * d, h = std::min(d, r.bottom() - y);
    if (j % 2 == 0) fill(PixelRect{r.x, y, std::min(d, r.width), h}, colour);
    if ((j + across - 1) % 2 == 0) {
      fill(PixelRect{std::max(r.right() - d, r.x), y, std::min(d, r.width), h}, colour);
    }
  }
}

void PixelPainter::image(const IconImage& icon, const PixelRect& r) {
  if (canvas_ != nullptr && !r.empty()) canvas_->image(icon, onCanvas(r));
}

void PixelPainter::triangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgb colour) {
  if (canvas_ == nullptr) return;
  canvas_->triangle(x0 + left_, y0 + top_, x1 + left_, y1 + top_, x2 + left_, y2 + top_, colour);
}

FontMetrics PixelPainter::metrics(const FontRequest& font) const {
  return windows_ != nullptr ? windows_->metrics(font) : FontMetrics{};
}

int PixelPainter::textWidth(const FontRequest& font, std::u32string_view chars) const {
  return windows_ != nullptr ? windows_->textWidth(font, chars) : 0;
}

// Turns the y axis over: in a window 100 high, y 10 with height 20 becomes bottom 70 and top 90.
// fromPm() is the inverse.
RECTL PixelPainter::pmRect(const PixelRect& r) const {
  return RECTL{r.x, height_ - r.bottom(), r.right(), height_ - r.y};
}

PixelRect PixelPainter::fromPm(const RECTL& r) const {
  return PixelRect{static_cast<int>(r.xLeft), height_ - static_cast<int>(r.yTop),
                   static_cast<int>(r.xRight - r.xLeft), static_cast<int>(r.yTop - r.yBottom)};
}

}  // namespace volsum::pm
