// The two surfaces: cells of the screen's grid, and pixels of a window's canvas. This file and
// the metrics it picks are the only places that know which of the two a paint has.

#include "platform/pm/window_system/surface.h"

#include <algorithm>
#include <cstdlib>

#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {
namespace {

// A push button's face in cells: lighter than the dialog so that it reads as a button, and
// tinted while the button has the keyboard; its shadow is a row of upper half blocks under it.
constexpr Rgb kCellFaceColor{236, 236, 236};
constexpr Rgb kCellFocusFaceColor{170, 200, 255};
constexpr Rgb kCellShadowColor{96, 96, 96};
// A slider's shaft in cells: a light shade between its end columns, and its arm a full block.
constexpr Rgb kCellShaftColor{160, 160, 160};
constexpr Rgb kCellShaftMark{96, 96, 96};
constexpr Rgb kCellArmColor{48, 48, 48};

// The quotient rounded towards minus infinity (a point left of or below the desktop).
int floorDiv(LONG a, int b) { return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b)); }

// A tick's block eighths, from one eighth to the full block.
char32_t tickGlyph(int eighths) {
  return eighths >= 8
             ? U'█'
             : static_cast<char32_t>(U'▁' + static_cast<char32_t>(std::max(eighths, 1) - 1));
}

// A scroll bar's track; in cells its parts are marks in a darker grey on it.
constexpr Rgb kBarColor{220, 220, 220};
constexpr Rgb kCellBarMark{96, 96, 96};

// ---- cells: one unit a character cell ---------------------------------------------------------

class CellMetrics final : public SurfaceMetrics {
 public:
  int width(HWND hwnd) override {
    const CellRect r = currentSystem()->cellRect(hwnd);
    return r.col1 - r.col0;
  }
  int height(HWND hwnd) override {
    const CellRect r = currentSystem()->cellRect(hwnd);
    return r.row1 - r.row0;
  }
  int textWidth(const FontRequest&, std::u32string_view chars) override {
    return static_cast<int>(chars.size());
  }
  int lineHeight(const FontRequest&) override { return 1; }
  int charWidth(const FontRequest&) override { return 1; }
  Rect inside(const Rect& r, BoxType type) override {
    switch (type) {
      case BoxType::Raised:
      case BoxType::Pressed:
        return Rect{r.x, r.y, r.width, faceRows(r)};
      case BoxType::DefaultRaised:  // the brackets take a column at each end
        return Rect{r.x + 1, r.y, std::max(r.width - 2, 0), faceRows(r)};
      case BoxType::Frame:  // the title bar on the top row, a line on the others
        return Rect{r.x + 1, r.y + 1, std::max(r.width - 2, 0), std::max(r.height - 2, 0)};
      case BoxType::SunkenShaft:  // the end columns are its edges
        return Rect{r.x + 1, r.y, std::max(r.width - 2, 0), r.height};
      default:
        return r;
    }
  }
  /// A raised box's face: every row but the last, which holds the shadow.
  static int faceRows(const Rect& r) { return r.height > 1 ? r.height - 1 : 1; }
  int scrollBarBreadth() override { return 1; }
  int textMargin() override { return 0; }
  bool iconsAtOwnSize() override { return false; }
  int pixelScale() override { return 1; }
  int groupTitleInset() override { return 2; }
  Rect place(HWND hwnd) override { return cellArea(currentSystem()->cellRect(hwnd)); }
  POINTL toWindow(HWND hwnd, int x, int y) override {
    System* s = currentSystem();
    const POINTL o = s->desktopOrigin(hwnd);
    return POINTL{x * kCellWidth + kCellWidth / 2 - o.x,
                  (s->desktopRows() - 1 - y) * kCellHeight + kCellHeight / 2 - o.y};
  }
  int visibleWidth(HWND hwnd) override {
    System* s = currentSystem();
    return s->visibleRect(hwnd).col1 - s->cellRect(hwnd).col0;
  }

  /// An arrow is one cell (on a bar one cell long both arrows share it).
  int scrollArrowLength(const Rect&, bool) override { return 1; }
  int shortestThumb() override { return 1; }

  int pixelsPerUnitAcross() override { return kCellWidth; }
  int pixelsPerUnitDown() override { return kCellHeight; }
  POINTL windowPoint(HWND hwnd, int x, int y) override {
    // Cell (col, row) spans desktop pixels [col * 8, col * 8 + 8) x [(rows - 1 - row) * 16, +16).
    System* s = currentSystem();
    const CellRect cells = s->cellRect(hwnd);
    const POINTL o = s->desktopOrigin(hwnd);
    return POINTL{(cells.col0 + x) * kCellWidth - o.x,
                  (s->desktopRows() - (cells.row0 + y)) * kCellHeight - o.y};
  }
  SurfacePoint unitAt(HWND hwnd, LONG x, LONG y) override {
    System* s = currentSystem();
    const CellRect cells = s->cellRect(hwnd);
    const POINTL o = s->desktopOrigin(hwnd);
    const int col = floorDiv(o.x + x, kCellWidth);
    const int row = s->desktopRows() - 1 - floorDiv(o.y + y, kCellHeight);
    return SurfacePoint{col - cells.col0, row - cells.row0};
  }
  int centredOn(int x, int width) override { return x - (width - 1) / 2; }
};

class CellSurface final : public Surface {
 public:
  explicit CellSurface(HPS hps) : painter_(hps), hps_(hps) {}
  SurfaceMetrics& metrics() override { return currentSystem()->metrics(); }
  Rect bounds() override { return Rect{0, 0, painter_.width(), painter_.height()}; }

  void fill(const Rect& r, Rgb colour) override {
    painter_.fill(r.x, r.y, r.width, r.height, colour);
  }

  int text(int x, int y, std::u32string_view chars, const FontRequest& font, Rgb fg,
           std::optional<Rgb> bg, int underline, int maxWidth) override {
    int n = static_cast<int>(chars.size());
    if (maxWidth >= 0) n = std::min(n, maxWidth);
    const std::uint8_t weight = font.bold ? kBold : 0;
    for (int i = 0; i < n; ++i) {
      const std::uint8_t attr = i == underline ? weight | kUnderline : weight;
      painter_.glyph(x + i, y, chars[static_cast<std::size_t>(i)], fg, bg, attr);
    }
    return std::max(n, 0);
  }

  BoxInside box(const Rect& r, BoxType type, const BoxColours& colours) override {
    switch (type) {
      case BoxType::Raised:
      case BoxType::DefaultRaised:
      case BoxType::Pressed: {
        const int faceRows = CellMetrics::faceRows(r);
        const Rgb face = colours.focused ? kCellFocusFaceColor : kCellFaceColor;
        painter_.fill(r.x, r.y, r.width, faceRows, face);
        if (r.height > 1) {
          painter_.fill(r.x, r.y + faceRows, r.width, 1, colours.under);
          for (int x = r.x + 1; x < r.right(); ++x) {
            painter_.glyph(x, r.y + faceRows, U'▀', kCellShadowColor, colours.under);
          }
        }
        // The default button's emphasis: brackets at the ends of its label's row.
        if (type == BoxType::DefaultRaised && r.width >= 2) {
          const int row = r.y + (faceRows - 1) / 2;
          painter_.glyph(r.x, row, U'[', kTextColor, face, kBold);
          painter_.glyph(r.right() - 1, row, U']', kTextColor, face, kBold);
        }
        return BoxInside{currentSystem()->metrics().inside(r, type), face};
      }
      case BoxType::Group:
        group(r, colours.under, colours.face);
        return BoxInside{r, colours.face};
      case BoxType::Frame:
        frame(r, colours);
        return BoxInside{currentSystem()->metrics().inside(r, type), colours.face};
      case BoxType::Sunken:
      case BoxType::Popup:
        if (colours.face) painter_.fill(r.x, r.y, r.width, r.height, *colours.face);
        return BoxInside{r, colours.face};
      case BoxType::SunkenShaft: {
        // A shade between the end columns, whatever face is asked for.
        const Rect groove = currentSystem()->metrics().inside(r, type);
        painter_.fill(groove.x, groove.y, groove.width, groove.height, kCellShaftColor, U'░',
                      kCellShaftMark);
        return BoxInside{groove, kCellShaftColor};
      }
      case BoxType::SliderArm:
        for (int y = r.y; y < r.bottom(); ++y) {
          for (int x = r.x; x < r.right(); ++x) {
            painter_.glyph(x, y, U'█', kCellArmColor, colours.under);
          }
        }
        return BoxInside{r, kCellArmColor};
    }
    return BoxInside{r, colours.face};
  }

  void focusMark(const Rect& r, int caretX, int caretY, FocusStyle style, Rgb colour) override {
    if (style == FocusStyle::Line) {
      // The line underlined in the mark's colour, its characters and background kept.
      CellGrid& grid = currentSystem()->grid();
      for (int y = r.y; y < r.bottom(); ++y) {
        for (int x = r.x; x < r.right(); ++x) {
          const int col = painter_.screenCol(x), row = painter_.screenRow(y);
          if (!grid.contains(col, row)) continue;
          const Cell cell = grid.at(col, row);
          painter_.glyph(x, y, cell.ch, colour, cell.bg, kUnderline);
        }
      }
    }
    painter_.cursor(caretX, caretY);
  }

  void icon(const std::vector<const IconImage*>& sizes, const Rect& r) override {
    System* s = currentSystem();
    PaintSpace* space = s->space(hps_);
    if (space == nullptr || sizes.empty()) return;
    const IconImage& image = *sizes.front();
    const CellRect area{painter_.screenCol(r.x), painter_.screenRow(r.y),
                        painter_.screenCol(r.right()), painter_.screenRow(r.bottom())};
    drawIconCells(s->grid(), image, area, cellsIn(space->clip));
  }

  Rect fromWindow(const RECTL& r) override {
    System* s = currentSystem();
    PaintSpace* space = s->space(hps_);
    if (space == nullptr) return Rect{};
    // Cell (col, row) spans desktop pixels [col * 8, col * 8 + 8) x [(rows - 1 - row) * 16, +16).
    const int rows = s->desktopRows();
    const LONG x0 = space->originX + r.xLeft, x1 = space->originX + r.xRight;
    const LONG y0 = space->originY + r.yBottom, y1 = space->originY + r.yTop;
    const int col0 = static_cast<int>(floorDiv(x0, kCellWidth));
    const int row0 = rows - static_cast<int>(ceilDiv(y1, kCellHeight));
    const int col1 = static_cast<int>(ceilDiv(x1, kCellWidth));
    const int row1 = rows - static_cast<int>(floorDiv(y0, kCellHeight));
    return Rect{col0 - painter_.screenCol(0), row0 - painter_.screenRow(0), col1 - col0,
                row1 - row0};
  }

  void fillWindowRect(const RECTL& r, Rgb colour) override {
    const Rect area = fromWindow(r);
    for (int y = area.y; y < area.bottom(); ++y) {
      for (int x = area.x; x < area.right(); ++x) painter_.glyph(x, y, U' ', colour, colour);
    }
  }

  void scrollBarPart(const Rect& r, ScrollBarPart part, bool) override {
    char32_t mark = U' ';
    switch (part) {
      case ScrollBarPart::Track:
        mark = U'░';
        break;
      case ScrollBarPart::ArrowUp:
        mark = U'▲';
        break;
      case ScrollBarPart::ArrowDown:
        mark = U'▼';
        break;
      case ScrollBarPart::ArrowLeft:
        mark = U'◄';
        break;
      case ScrollBarPart::ArrowRight:
        mark = U'►';
        break;
      case ScrollBarPart::Thumb:
        mark = U'█';
        break;
      case ScrollBarPart::Corner:
        break;
    }
    painter_.fill(r.x, r.y, r.width, r.height, kBarColor, mark, kCellBarMark);
  }

  RECTL windowRect(const Rect& r) override {
    return painter_.pixelRect(r.x, r.y, r.width, r.height);
  }

  void tick(int x, int y, int pixels, bool up, Rgb colour) override {
    // A cell of the tick for each 16 pixels of it; going up, the last one shows the rest in
    // eighths of the cell (4 pixels: two eighths, 7: three, 10: five).
    for (int k = 0; pixels > 0; ++k, pixels -= kCellHeight) {
      if (up) {
        const int eighths = std::min(pixels, kCellHeight) * 8 / kCellHeight;
        painter_.glyph(x, y - 1 - k, tickGlyph(eighths), colour, std::nullopt);
      } else {
        painter_.glyph(x, y + k, U'│', colour, std::nullopt);
      }
    }
  }

 private:
  // A group box: a line box in the given colour.
  void group(const Rect& r, Rgb line, std::optional<Rgb> bg) {
    const int right = r.right() - 1, bottom = r.bottom() - 1;
    for (int x = r.x + 1; x < right; ++x) {
      painter_.glyph(x, r.y, U'─', line, bg);
      painter_.glyph(x, bottom, U'─', line, bg);
    }
    for (int y = r.y + 1; y < bottom; ++y) {
      painter_.glyph(r.x, y, U'│', line, bg);
      painter_.glyph(right, y, U'│', line, bg);
    }
    painter_.glyph(r.x, r.y, U'┌', line, bg);
    painter_.glyph(right, r.y, U'┐', line, bg);
    painter_.glyph(r.x, bottom, U'└', line, bg);
    painter_.glyph(right, bottom, U'┘', line, bg);
  }

  // A frame: lines down the sides and along the bottom, the title bar across the top row.
  void frame(const Rect& r, const BoxColours& colours) {
    const int right = r.right() - 1, bottom = r.bottom() - 1;
    const Rgb bg = colours.face.value_or(kDialogColor);
    if (colours.face) painter_.fill(r.x, r.y, r.width, r.height, bg);
    for (int x = r.x; x <= right; ++x) painter_.glyph(x, bottom, U'─', kBorderColor, bg);
    for (int y = r.y + 1; y < bottom; ++y) {
      painter_.glyph(r.x, y, U'│', kBorderColor, bg);
      painter_.glyph(right, y, U'│', kBorderColor, bg);
    }
    painter_.glyph(r.x, bottom, U'└', kBorderColor, bg);
    painter_.glyph(right, bottom, U'┘', kBorderColor, bg);
    painter_.fill(r.x, r.y, r.width, 1, colours.under);
    painter_.glyph(r.x, r.y, U'┌', kTitleTextColor, colours.under);
    painter_.glyph(right, r.y, U'┐', kTitleTextColor, colours.under);
  }

  Painter painter_;
  HPS hps_;
};

// ---- pixels: one unit a pixel of the window -------------------------------------------------

class PixelMetrics final : public SurfaceMetrics {
 public:
  explicit PixelMetrics(DesktopWindows& windows) : windows_(windows) {}
  int width(HWND hwnd) override {
    Window* w = currentSystem()->window(hwnd);
    return w == nullptr ? 0 : static_cast<int>(w->cx);
  }
  int height(HWND hwnd) override {
    Window* w = currentSystem()->window(hwnd);
    return w == nullptr ? 0 : static_cast<int>(w->cy);
  }
  int textWidth(const FontRequest& font, std::u32string_view chars) override {
    return windows_.textWidth(font, chars);
  }
  int lineHeight(const FontRequest& font) override {
    return std::max(windows_.metrics(font).height(), 1);
  }
  int charWidth(const FontRequest& font) override {
    return std::max(windows_.metrics(font).averageWidth, 1);
  }
  Rect inside(const Rect& r, BoxType type) override {
    Rect inner = r;
    for (std::size_t i = boxRings(type).size() * static_cast<std::size_t>(pixelScale());
         i > 0 && inner.width >= 2 && inner.height >= 2; --i) {
      inner = Rect{inner.x + 1, inner.y + 1, inner.width - 2, inner.height - 2};
    }
    return inner;
  }
  int scrollBarBreadth() override { return 16 * pixelScale(); }
  int textMargin() override { return 2 * pixelScale(); }
  bool iconsAtOwnSize() override { return true; }
  int pixelScale() override { return volsum::pm::pixelScale(windows_); }
  int visibleWidth(HWND hwnd) override { return width(hwnd); }
  int groupTitleInset() override { return 8 * pixelScale(); }
  Rect place(HWND hwnd) override {
    System* s = currentSystem();
    Window* w = s->window(hwnd);
    Window* top = s->window(s->topLevel(hwnd));
    if (w == nullptr || top == nullptr) return Rect{};
    const POINTL o = s->desktopOrigin(hwnd), frame = s->desktopOrigin(top->hwnd);
    return Rect{static_cast<int>(o.x - frame.x),
                static_cast<int>(top->cy - (o.y - frame.y) - w->cy), static_cast<int>(w->cx),
                static_cast<int>(w->cy)};
  }
  POINTL toWindow(HWND hwnd, int x, int y) override {
    const Rect r = place(hwnd);
    return POINTL{x - r.x, r.bottom() - 1 - y};
  }

  /// The arrows are square buttons, at most half the bar each.
  int scrollArrowLength(const Rect& bar, bool vertical) override {
    return vertical ? std::min(bar.width, bar.height / 2) : std::min(bar.height, bar.width / 2);
  }
  int shortestThumb() override { return 8 * pixelScale(); }

  int pixelsPerUnitAcross() override { return 1; }
  int pixelsPerUnitDown() override { return 1; }
  POINTL windowPoint(HWND hwnd, int x, int y) override { return POINTL{x, height(hwnd) - y}; }
  SurfacePoint unitAt(HWND hwnd, LONG x, LONG y) override {
    return SurfacePoint{static_cast<int>(x), height(hwnd) - 1 - static_cast<int>(y)};
  }
  int centredOn(int x, int width) override { return x - width / 2; }

 private:
  DesktopWindows& windows_;
};

class PixelSurface final : public Surface {
 public:
  PixelSurface(HPS hps, SurfaceMetrics& metrics) : painter_(hps), metrics_(metrics) {}
  SurfaceMetrics& metrics() override { return metrics_; }
  Rect bounds() override { return Rect{0, 0, painter_.width(), painter_.height()}; }
  void fill(const Rect& r, Rgb colour) override { painter_.fill(r, colour); }

  int text(int x, int y, std::u32string_view chars, const FontRequest& font, Rgb fg,
           std::optional<Rgb> bg, int underline, int maxWidth) override {
    // Cut to what the room shows: whole characters only.
    std::size_t n = chars.size();
    if (maxWidth >= 0) {
      while (n > 0 && painter_.textWidth(font, chars.substr(0, n)) > maxWidth) --n;
    }
    const std::u32string_view shown = chars.substr(0, n);
    if (bg) {
      painter_.fill(Rect{x, y, painter_.textWidth(font, shown), metrics_.lineHeight(font)}, *bg);
    }
    return painter_.text(x, y, shown, font, fg, underline);
  }

  BoxInside box(const Rect& r, BoxType type, const BoxColours& colours) override {
    const Rect inner = painter_.box(r, type);
    if (colours.face) painter_.fill(inner, *colours.face);
    return BoxInside{inner, colours.face};
  }

  void focusMark(const Rect& r, int, int, FocusStyle, Rgb colour) override {
    painter_.dottedRect(r, colour);
  }

  // The icon's own size times the scale, drawn from the size nearest that (the larger of two
  // as near: an image scaled down keeps its lines).
  void icon(const std::vector<const IconImage*>& sizes, const Rect& r) override {
    if (sizes.empty()) return;
    const int scale = painter_.scale();
    const int cx = sizes.front()->cx * scale, cy = sizes.front()->cy * scale;
    const IconImage* best = sizes.front();
    for (const IconImage* image : sizes) {
      const int off = std::abs(image->cx - cx), bestOff = std::abs(best->cx - cx);
      if (off < bestOff || (off == bestOff && image->cx > best->cx)) best = image;
    }
    painter_.image(*best, Rect{r.x, r.bottom() - cy, cx, cy});
  }

  Rect fromWindow(const RECTL& r) override { return painter_.fromPm(r); }
  void fillWindowRect(const RECTL& r, Rgb colour) override { painter_.fill(fromWindow(r), colour); }
  // The track is flat; the arrows are raised buttons with a triangle pointing their way (grey
  // where the bar cannot scroll), the thumb a raised button, the corner the dialog's colour.
  void scrollBarPart(const Rect& r, ScrollBarPart part, bool active) override {
    if (part == ScrollBarPart::Track) {
      painter_.fill(r, kBarColor);
      return;
    }
    if (part == ScrollBarPart::Corner) {
      painter_.fill(r, kDialogColor);
      return;
    }
    painter_.fill(painter_.box(r, BoxType::Raised), kDialogColor);
    const Rgb colour = active ? kTextColor : kDisabledTextColor;
    const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    const int w = 4 * painter_.scale(), h = 2 * painter_.scale();  // half its base, its height
    switch (part) {
      case ScrollBarPart::ArrowUp:
        painter_.triangle(cx - w, cy + h, cx + w, cy + h, cx, cy - h, colour);
        break;
      case ScrollBarPart::ArrowDown:
        painter_.triangle(cx - w, cy - h, cx + w, cy - h, cx, cy + h, colour);
        break;
      case ScrollBarPart::ArrowLeft:
        painter_.triangle(cx + h, cy - w, cx + h, cy + w, cx - h, cy, colour);
        break;
      case ScrollBarPart::ArrowRight:
        painter_.triangle(cx - h, cy - w, cx - h, cy + w, cx + h, cy, colour);
        break;
      default:
        break;
    }
  }

  RECTL windowRect(const Rect& r) override { return painter_.pmRect(r); }

  // A program's tick length is in pixels at the pixel scale 1: the line, its width and its gap
  // from the edge grow with the scale, standing on the unit at x and leaning right.
  void tick(int x, int y, int pixels, bool up, Rgb colour) override {
    if (pixels <= 0) return;
    const int s = painter_.scale(), length = pixels * s, left = x - (s - 1) / 2;
    painter_.fill(up ? Rect{left, y - s - length, s, length} : Rect{left, y + s, s, length},
                  colour);
  }

 private:
  PixelPainter painter_;
  SurfaceMetrics& metrics_;
};

}  // namespace

SurfaceMetrics* surfaceMetrics() {
  System* s = currentSystem();
  if (s == nullptr) return nullptr;
  return &s->metrics();
}

std::unique_ptr<SurfaceMetrics> makeSurfaceMetrics(Device& device) {
  if (DesktopWindows* windows = device.desktopWindows()) {
    return std::make_unique<PixelMetrics>(*windows);
  }
  return std::make_unique<CellMetrics>();
}

std::unique_ptr<Surface> Surface::of(HPS hps) {
  System* s = currentSystem();
  PaintSpace* space = s == nullptr ? nullptr : s->space(hps);
  if (space != nullptr && space->canvas != nullptr) {
    return std::make_unique<PixelSurface>(hps, s->metrics());
  }
  return std::make_unique<CellSurface>(hps);
}

}  // namespace volsum::pm
