// The slider (horizontal): a shaft with an arm at one of its increments, an optional ribbon
// strip from the shaft's start to the arm, ticks of given lengths and scale texts above the
// shaft, and owner drawing of its parts through WM_DRAWITEM.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/pm/frame.h"
#include "platform/pm/painter.h"
#include "platform/pm/pixel_painter.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {
namespace {

// Keeps a slider's state in a SliderExtra made at WM_CREATE and serves SLM_ messages, keys, clicks
// and paints from it. No geometry is stored: a paint, a click or a position query works out a
// fresh layout from the window's size, style, ticks and texts. There are two geometries, one in
// character cells and one in pixels; messages choose by whether s->windows() is set, painting by
// whether a PixelPainter is valid. Both map increments to positions with the same rounding, and
// the hit tests invert it. Changes of the arm go through setArm, which keeps it in range, asks for
// a repaint and tells the owner when the user caused the change.
constexpr Rgb kShaftColor{160, 160, 160};
constexpr Rgb kShaftMark{96, 96, 96};
constexpr Rgb kRibbonColor{0, 0, 160};
constexpr Rgb kArmColor{48, 48, 48};

struct SliderExtra : WindowExtra {
  // At least 1 and fixed after WM_CREATE. ticks and scaleTexts hold exactly this many entries,
  // which is why the paint loops index them without a check.
  int increments = 1;
  // Stays within 0 ... increments - 1; setArm clamps it on each change.
  int arm = 0;
  // In the pixel layout 0 means kDefaultShaftBreadth rather than one row.
  USHORT shaftBreadth = 0;  // pixels; 0: one row
  USHORT shaftLength = 0;   // pixels; 0: the control's width
  std::vector<USHORT> ticks;
  std::vector<std::string> scaleTexts;
};

struct Layout {
  int width = 0, height = 0;
  int shaftRow = 0, shaftRows = 1;  // rows from the top
  int tickRow = 0, tickRows = 0;    // the tick row nearest the shaft, and how many
  int textRow = -1;
  int col0 = 0, col1 = 0;  // columns of increment 0 and of the last increment
};

// Places shaft, ticks and texts in whole cells, relative to the control's own top left cell. Ticks
// and texts lie above the shaft unless SLS_TOP puts the shaft in the first row, and then they lie
// below it.
Layout layoutOf(HWND hwnd, const SliderExtra& e) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  CellRect r = s->cellRect(hwnd);
  Layout l;
  l.width = r.col1 - r.col0;
  l.height = r.row1 - r.row0;
  // Rounds to the nearest row but keeps at least one: with cells 16 pixels high, a breadth of 20
  // gives (20 + 8) / 16 = 1 row and 24 gives 2.
  l.shaftRows = std::max(1, (e.shaftBreadth + kCellHeight / 2) / kCellHeight);
  USHORT longest = 0;
  for (USHORT t : e.ticks) longest = std::max(longest, t);
  // Rounds up, so that the longest tick fits; with no ticks set no row is reserved.
  l.tickRows = (longest + kCellHeight - 1) / kCellHeight;
  bool texts = std::any_of(e.scaleTexts.begin(), e.scaleTexts.end(),
                           [](const std::string& t) { return !t.empty(); });
  int block = l.shaftRows + l.tickRows + (texts ? 1 : 0);
  int top;  // first row of the shaft
  if ((w->style & SLS_TOP) != 0) {
    top = 0;
  } else if ((w->style & SLS_BOTTOM) != 0) {
    top = l.height - l.shaftRows;
  } else {
    // Centres the block of texts, ticks and shaft, then steps down to the shaft at its foot. With
    // height 5 and one row of each, (5 - 3) / 2 + 2 = 3: texts in row 1, ticks in row 2, shaft in
    // row 3.
    top = (l.height - block) / 2 + (block - l.shaftRows);
  }
  l.shaftRow = top;
  bool below = (w->style & SLS_TOP) != 0;  // no room above a shaft at the top
  l.tickRow = below ? top + l.shaftRows : top - 1;
  if (texts) l.textRow = below ? l.tickRow + l.tickRows : l.tickRow - l.tickRows;
  int length = e.shaftLength == 0
                   ? l.width
                   : std::min(l.width, (e.shaftLength + kCellWidth - 1) / kCellWidth);
  // One column stays free at each end: a shaft over all 60 columns runs from column 1 to column
  // 58, both included. The maximum below keeps col1 from falling left of col0 in a very narrow
  // control.
  l.col0 = (l.width - length) / 2 + 1;
  l.col1 = std::max(l.col0, (l.width - length) / 2 + length - 2);
  return l;
}

// Spreads the increments evenly and rounds to the nearest column. With 101 increments over columns
// 1 ... 58, increment 50 falls in 1 + (50 * 57 + 50) / 100 = 30. A single increment returns early,
// because the divisor would be zero.
int columnOf(const Layout& l, const SliderExtra& e, int increment) {
  if (e.increments <= 1) return l.col0;
  int span = l.col1 - l.col0;
  return l.col0 + (increment * span + (e.increments - 1) / 2) / (e.increments - 1);
}

struct ScaleText {
  std::size_t increment = 0;
  int col = 0, width = 0;  // the first column and the columns it takes
};

// The scale texts that are shown, each centred on its increment's column. Where neighbours
// would touch or overlap (a short shaft), every second one is left out, or every third and so
// on, so that those shown always have a blank column between them.
std::vector<ScaleText> shownScaleTexts(const Layout& l, const SliderExtra& e) {
  std::vector<ScaleText> all;
  for (int i = 0; i < e.increments; ++i) {
    const std::string& text = e.scaleTexts[static_cast<std::size_t>(i)];
    if (text.empty()) continue;
    // The width is taken from the decoded characters, since a byte count would misplace text with
    // multi-byte characters.
    int n = static_cast<int>(decodeText(text).size());
    // An even width leans right: "50" starts on its column, "100" starts one column to the left of
    // it.
    all.push_back({static_cast<std::size_t>(i), columnOf(l, e, i) - (n - 1) / 2, n});
  }
  // Tries 1, 2, 3 ... as the distance between shown texts. The last step shows the first text
  // alone, which always passes, so the empty result is reached only when there are no texts.
  for (std::size_t step = 1; step <= all.size(); ++step) {
    std::vector<ScaleText> shown;
    bool apart = true;
    for (std::size_t k = 0; k < all.size() && apart; k += step) {
      // The strict comparison demands the blank column: after a text at column 4 of width 2, the
      // next may start at 7 but not at 6.
      apart = shown.empty() || shown.back().col + shown.back().width < all[k].col;
      shown.push_back(all[k]);
    }
    if (apart) return shown;
  }
  return {};
}

// Offers a part to the owner; true when the owner drew it.
bool ownerDraws(HWND hwnd, HPS hps, LONG part, const RECTL& rect) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  if ((w->style & SLS_OWNERDRAW) == 0) return false;
  OWNERITEM item{};
  item.hwnd = hwnd;
  item.hps = hps;
  item.rclItem = rect;
  item.idItem = part;
  HWND owner = w->owner != 0 ? w->owner : w->parent;
  return s->send(owner, WM_DRAWITEM, MPFROMSHORT(w->id), MPFROMP(&item)) != nullptr;
}

// Picks from the run of lower block characters, where 1 is the lowest and 5 gives '▅'. Zero is
// raised to 1, so that a tick too short for an eighth still shows.
char32_t tickGlyph(int eighths) {
  return eighths >= 8
             ? U'█'
             : static_cast<char32_t>(U'▁' + static_cast<char32_t>(std::max(eighths, 1) - 1));
}

// In pixels (window pixels from the top left): the shaft as its SMA_SHAFTDIMENSIONS breadth
// asks, increments spread along it, ticks growing away from it by their own lengths in
// pixels, scale texts centred on their ticks beyond the longest tick.
struct PixelLayout {
  PixelRect shaft;
  int x0 = 0, x1 = 0;  // the centres of the first and the last increment
  int armWidth = 0;
  bool below = false;  // ticks and texts under the shaft (a shaft at the top)
};

constexpr int kDefaultShaftBreadth = 14;

PixelLayout pixelLayoutOf(HWND hwnd, const SliderExtra& e, int tickTextWidth) {
  Window* w = currentSystem()->window(hwnd);
  const int width = static_cast<int>(w->cx), height = static_cast<int>(w->cy);
  PixelLayout l;
  // The breadth is cut to the window's height, so a shaft at the top or the bottom stays inside.
  const int breadth = std::min(e.shaftBreadth != 0 ? e.shaftBreadth : kDefaultShaftBreadth, height);
  const int length = e.shaftLength != 0 ? std::min<int>(e.shaftLength, width) : width;
  const bool readOnly = (w->style & SLS_READONLY) != 0;
  l.armWidth = readOnly ? 4 : 10;
  // Room at both ends for the arm and for half a scale text.
  const int end = std::max(l.armWidth / 2 + 2, tickTextWidth / 2 + 1);
  const int left = (width - length) / 2;
  int top;
  if ((w->style & SLS_TOP) != 0) {
    top = 0;
    l.below = true;
  } else if ((w->style & SLS_BOTTOM) != 0) {
    top = height - breadth;
  } else {
    // Centres the shaft alone, unlike layoutOf, which centres it together with its ticks and
    // texts.
    top = (height - breadth) / 2;
  }
  l.shaft = PixelRect{left, top, length, breadth};
  l.x0 = left + end;
  l.x1 = std::max(l.x0, left + length - 1 - end);
  return l;
}

// The pixel counterpart of columnOf, with the same rounding and the same early return for a single
// increment.
int pixelOf(const PixelLayout& l, const SliderExtra& e, int increment) {
  if (e.increments <= 1) return l.x0;
  return l.x0 + (increment * (l.x1 - l.x0) + (e.increments - 1) / 2) / (e.increments - 1);
}

// The pixel layout outside a paint: the scale texts measured in the slider's font.
PixelLayout pixelLayoutNow(HWND hwnd, const SliderExtra& e) {
  DesktopWindows* windows = currentSystem()->windows();
  const FontRequest font = fontOf(hwnd);
  int widestText = 0;
  for (const std::string& t : e.scaleTexts) {
    if (!t.empty()) widestText = std::max(widestText, windows->textWidth(font, decodeText(t)));
  }
  return pixelLayoutOf(hwnd, e, widestText);
}

// The increment nearest a window x (pixels from the left).
int incrementAtPixel(const PixelLayout& l, const SliderExtra& e, int x) {
  const int span = std::max(l.x1 - l.x0, 1);
  const int along = std::clamp(x, l.x0, l.x1) - l.x0;
  return (along * (e.increments - 1) + span / 2) / span;
}

// Paints from back to front: background, shaft, ribbon, arm, then ticks, texts and focus frame.
// Only the first four are offered to the owner.
void paintSliderPixels(PixelPainter& p, HWND hwnd, SliderExtra& e, HPS hps) {
  Window* w = currentSystem()->window(hwnd);
  const Rgb bg = presColor(hwnd, PP_BACKGROUNDCOLOR)
                     .value_or(presColor(w->parent, PP_BACKGROUNDCOLOR).value_or(kDialogColor));
  const FontRequest font = fontOf(hwnd);
  const FontMetrics metrics = p.metrics(font);
  int widestText = 0;
  for (const std::string& t : e.scaleTexts) {
    if (!t.empty()) widestText = std::max(widestText, p.textWidth(font, decodeText(t)));
  }
  const PixelLayout l = pixelLayoutOf(hwnd, e, widestText);
  const PixelRect whole{0, 0, p.width(), p.height()};
  if (!ownerDraws(hwnd, hps, SDA_BACKGROUND, p.pmRect(whole))) p.fill(whole, bg);
  if (!ownerDraws(hwnd, hps, SDA_SLIDERSHAFT, p.pmRect(l.shaft))) {
    p.fill(p.box(l.shaft, BoxType::SunkenShaft), kWhite);
  }
  const int armX = pixelOf(l, e, e.arm);
  const PixelRect inside{l.shaft.x + 2, l.shaft.y + 2, l.shaft.width - 4, l.shaft.height - 4};
  // The ribbon reaches the arm's centre and is drawn before the arm, which then covers its end.
  // With the arm at the very start there is no ribbon and the owner is not asked about one.
  if ((w->style & SLS_RIBBONSTRIP) != 0 && armX > inside.x) {
    const PixelRect ribbon{inside.x, inside.y, armX - inside.x, inside.height};
    if (!ownerDraws(hwnd, hps, SDA_RIBBONSTRIP, p.pmRect(ribbon))) p.fill(ribbon, kRibbonColor);
  }
  const PixelRect arm{armX - l.armWidth / 2, l.shaft.y, l.armWidth, l.shaft.height};
  if (!ownerDraws(hwnd, hps, SDA_SLIDERARM, p.pmRect(arm))) {
    p.fill(p.box(arm, BoxType::Raised), kDialogColor);
  }
  int longest = 0;
  for (int i = 0; i < e.increments; ++i) {
    const int length = e.ticks[static_cast<std::size_t>(i)];
    // Has to be complete before the texts are placed, as they all stand on one line beyond the
    // longest tick.
    longest = std::max(longest, length);
    if (length == 0) continue;
    const int x = pixelOf(l, e, i);
    if (l.below) {
      p.fill(PixelRect{x, l.shaft.bottom() + 1, 1, length}, kTextColor);
    } else {
      // Leaves one blank row next to the shaft: with the shaft's top at 30, a tick of 10 fills
      // rows 19 ... 28. The texts leave another blank row beyond the longest tick.
      p.fill(PixelRect{x, l.shaft.y - 1 - length, 1, length}, kTextColor);
    }
  }
  for (int i = 0; i < e.increments; ++i) {
    const std::string& text = e.scaleTexts[static_cast<std::size_t>(i)];
    if (text.empty()) continue;
    const std::u32string chars = decodeText(text);
    const int x = pixelOf(l, e, i) - p.textWidth(font, chars) / 2;
    const int y =
        l.below ? l.shaft.bottom() + 2 + longest : l.shaft.y - 2 - longest - metrics.height();
    p.text(x, y, chars, font, kTextColor);
  }
  if (currentSystem()->focus() == hwnd) {
    p.dottedRect(PixelRect{arm.x - 2, arm.y - 2, arm.width + 4, arm.height + 4}, kTextColor);
  }
}

// Draws in pixels if the paint space allows it, otherwise in cells. WinEndPaint has to be reached
// on both ways out.
void paintSlider(HWND hwnd, SliderExtra& e) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  if (PixelPainter pixels(hps); pixels.valid()) {
    paintSliderPixels(pixels, hwnd, e, hps);
    WinEndPaint(hps);
    return;
  }
  Painter p(hps);
  Layout l = layoutOf(hwnd, e);
  Rgb bg = presColor(hwnd, PP_BACKGROUNDCOLOR)
               .value_or(presColor(w->parent, PP_BACKGROUNDCOLOR).value_or(kDialogColor));
  RECTL whole{0, 0, w->cx, w->cy};
  if (!ownerDraws(hwnd, hps, SDA_BACKGROUND, whole)) p.fill(0, 0, l.width, l.height, bg);
  int armCol = columnOf(l, e, e.arm);
  RECTL shaft = p.pixelRect(l.col0, l.shaftRow, l.col1 - l.col0 + 1, l.shaftRows);
  if (!ownerDraws(hwnd, hps, SDA_SLIDERSHAFT, shaft)) {
    p.fill(l.col0, l.shaftRow, l.col1 - l.col0 + 1, l.shaftRows, kShaftColor, U'░', kShaftMark);
  }
  if ((w->style & SLS_RIBBONSTRIP) != 0 && armCol > l.col0) {
    // Covers col0 up to the column before the arm, so unlike the pixel version it does not run
    // under it.
    RECTL ribbon = p.pixelRect(l.col0, l.shaftRow, armCol - l.col0, l.shaftRows);
    if (!ownerDraws(hwnd, hps, SDA_RIBBONSTRIP, ribbon)) {
      p.fill(l.col0, l.shaftRow, armCol - l.col0, l.shaftRows, kRibbonColor);
    }
  }
  RECTL arm = p.pixelRect(armCol, l.shaftRow, 1, l.shaftRows);
  if (!ownerDraws(hwnd, hps, SDA_SLIDERARM, arm)) {
    for (int y = 0; y < l.shaftRows; ++y) p.glyph(armCol, l.shaftRow + y, U'█', kArmColor, bg);
  }
  // Ticks: in each column the longest tick that falls there, growing away from the shaft.
  bool below = (w->style & SLS_TOP) != 0;
  // Several increments can share a column, for instance 101 of them over 58 columns. Keeping the
  // longest per column stops a short tick from overwriting a long one.
  std::vector<int> longest(static_cast<std::size_t>(std::max(l.width, 0)), 0);
  for (int i = 0; i < e.increments; ++i) {
    int col = columnOf(l, e, i);
    if (col >= 0 && col < l.width) {
      int& slot = longest[static_cast<std::size_t>(col)];
      slot = std::max(slot, static_cast<int>(e.ticks[static_cast<std::size_t>(i)]));
    }
  }
  for (int col = 0; col < l.width; ++col) {
    int length = longest[static_cast<std::size_t>(col)];
    // Hands out the length cell by cell, moving away from the shaft. With cells 16 pixels high a
    // tick of 20 takes a full cell and then 4 pixels, shown as 2 eighths.
    for (int k = 0; k < l.tickRows && length > 0; ++k) {
      int part = std::min(length, kCellHeight);
      int eighths = part * 8 / kCellHeight;  // 4 -> 2, 7 -> 3, 10 -> 5 eighths of a cell
      int row = below ? l.tickRow + k : l.tickRow - k;
      // Lower blocks fill a cell from its foot, so they could not grow downwards from a shaft
      // above; there a plain line is drawn whatever the length.
      p.glyph(col, row, below ? U'│' : tickGlyph(eighths), kTextColor, bg);
      length -= kCellHeight;
    }
  }
  // The row is negative when there are no texts, and also when the control is too low to hold them
  // above the ticks.
  if (l.textRow >= 0) {
    for (const ScaleText& t : shownScaleTexts(l, e)) {
      p.text(t.col, l.textRow, e.scaleTexts[t.increment], kTextColor, bg);
    }
  }
  if (s->focus() == hwnd) p.cursor(armCol, l.shaftRow);
  WinEndPaint(hps);
}

// Clamps instead of refusing, so callers may pass arm - 1 or a raw position. The owner gets a
// posted SLN_CHANGE only if notify is set and the arm really moved: VK_LEFT at increment 0 sends
// nothing. SLM_SETSLIDERINFO passes false, so a program is not notified of its own changes.
void setArm(HWND hwnd, SliderExtra& e, int increment, bool notify) {
  int old = e.arm;
  e.arm = std::clamp(increment, 0, e.increments - 1);
  currentSystem()->invalidate();
  if (notify && old != e.arm) {
    Window* w = currentSystem()->window(hwnd);
    currentSystem()->post(w->owner != 0 ? w->owner : w->parent, WM_CONTROL,
                          MPFROM2SHORT(w->id, SLN_CHANGE), MPFROMLONG(e.arm));
  }
}

}  // namespace

MRESULT EXPENTRY sliderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  // Comes before the lookup of the extra, which does not exist until this branch has stored it.
  if (msg == WM_CREATE) {
    auto extra = std::make_unique<SliderExtra>();
    if (const void* data = PVOIDFROMMP(mp1)) {
      SLDCDATA d{};
      std::memcpy(&d, data, sizeof d);
      // Too small a cbSize leaves the single default increment, and a count of zero is raised to
      // 1; setArm needs that for a valid clamp range.
      if (d.cbSize >= sizeof d) extra->increments = std::max<int>(d.usScale1Increments, 1);
    }
    extra->ticks.assign(static_cast<std::size_t>(extra->increments), 0);
    extra->scaleTexts.assign(static_cast<std::size_t>(extra->increments), std::string());
    w->extra = std::move(extra);
    return nullptr;
  }
  SliderExtra* e = extraOf<SliderExtra>(hwnd);
  if (e == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  bool readOnly = (w->style & SLS_READONLY) != 0;
  // The meaning depends on the message: a selector or an increment with SLM_ messages, the key
  // flags with WM_CHAR, the pointer's x and y with WM_BUTTON1DOWN.
  USHORT first = SHORT1FROMMP(mp1), second = SHORT2FROMMP(mp1);
  switch (msg) {
    case SLM_SETSLIDERINFO:
      if (first == SMA_SHAFTDIMENSIONS) {
        e->shaftBreadth = SHORT1FROMMP(mp2);
        e->shaftLength = SHORT2FROMMP(mp2);
        s->invalidate();
        return MRFROMLONG(TRUE);
      }
      if (first == SMA_SLIDERARMPOSITION) {
        if (second == SMA_INCREMENTVALUE) {
          // The signed cast matters: -1 has to clamp to the first increment, while 65535 would
          // clamp to the last.
          setArm(hwnd, *e, static_cast<SHORT>(SHORT1FROMMP(mp2)), false);
        } else if (s->windows() != nullptr) {
          const PixelLayout l = pixelLayoutNow(hwnd, *e);
          // The caller's position counts from the first increment, while incrementAtPixel wants a
          // window x, hence the added x0.
          setArm(hwnd, *e, incrementAtPixel(l, *e, l.x0 + static_cast<SHORT>(SHORT1FROMMP(mp2))),
                 false);
        } else {
          Layout l = layoutOf(hwnd, *e);
          int span = std::max(l.col1 - l.col0, 1);
          int col = static_cast<SHORT>(SHORT1FROMMP(mp2)) / kCellWidth;
          setArm(hwnd, *e, (col * (e->increments - 1) + span / 2) / span, false);
        }
        return MRFROMLONG(TRUE);
      }
      return MRFROMLONG(FALSE);
    case SLM_QUERYSLIDERINFO:
      if (first == SMA_SHAFTDIMENSIONS) return MRFROM2SHORT(e->shaftBreadth, e->shaftLength);
      if (first == SMA_SLIDERARMPOSITION) {
        if (second == SMA_INCREMENTVALUE) return MRFROMSHORT(e->arm);
        if (s->windows() != nullptr) {
          const PixelLayout l = pixelLayoutNow(hwnd, *e);
          // Gives the arm's distance from the first increment and the full range, with the same
          // origin as the position taken by SLM_SETSLIDERINFO.
          return MRFROM2SHORT(pixelOf(l, *e, e->arm) - l.x0, l.x1 - l.x0);
        }
        Layout l = layoutOf(hwnd, *e);
        return MRFROM2SHORT((columnOf(l, *e, e->arm) - l.col0) * kCellWidth,
                            (l.col1 - l.col0) * kCellWidth);
      }
      return MRFROMLONG(0);
    case SLM_SETTICKSIZE:
      if (first == SMA_SETALLTICKS) {
        std::fill(e->ticks.begin(), e->ticks.end(), second);
      } else if (first < e->ticks.size()) {
        e->ticks[first] = second;
      } else {
        return MRFROMLONG(FALSE);
      }
      s->invalidate();
      return MRFROMLONG(TRUE);
    case SLM_QUERYTICKSIZE:
      return MRFROMSHORT(first < e->ticks.size() ? e->ticks[first] : 0);
    case SLM_SETSCALETEXT:
      if (first >= e->scaleTexts.size()) return MRFROMLONG(FALSE);
      // The text is copied into a std::string, so the caller may free its buffer afterwards. A
      // null pointer clears the text.
      e->scaleTexts[first] = mp2 == nullptr ? "" : static_cast<const char*>(PVOIDFROMMP(mp2));
      s->invalidate();
      return MRFROMLONG(TRUE);
    case SLM_QUERYSCALETEXT: {
      auto* buffer = static_cast<char*>(PVOIDFROMMP(mp2));
      std::string text = first < e->scaleTexts.size() ? e->scaleTexts[first] : "";
      if (buffer != nullptr && second > 0) {
        // Copies what fits and keeps a byte for the NUL: a buffer of 8 takes 7 bytes. The answer
        // is the number copied; without a buffer it is the full length, which lets a caller size
        // one.
        std::size_t n = std::min<std::size_t>(text.size(), second - 1u);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return MRFROMSHORT(n);
      }
      return MRFROMSHORT(text.size());
    }
    case SLM_QUERYTICKPOS: {
      if (first >= e->ticks.size()) return MRFROMLONG(0);
      if (s->windows() != nullptr) {
        const PixelLayout l = pixelLayoutNow(hwnd, *e);
        // Window coordinates run upwards from the lower left, so the shaft's top is turned over:
        // height 40 and top 12 give 28.
        return MRFROM2SHORT(pixelOf(l, *e, first), w->cy - l.shaft.y);
      }
      Layout l = layoutOf(hwnd, *e);
      CellRect cells = s->cellRect(hwnd);
      POINTL o = s->desktopOrigin(hwnd);
      int col = cells.col0 + columnOf(l, *e, first);
      // Takes the middle of the desktop cell, then subtracts the window's origin to make it
      // relative to the window. The y below flips the row count in the same way, from top down to
      // bottom up.
      LONG x = col * kCellWidth + kCellWidth / 2 - o.x;
      LONG y = (s->desktopRows() - (cells.row0 + l.shaftRow)) * kCellHeight - o.y;
      return MRFROM2SHORT(x, y);
    }
    case WM_CHAR: {
      USHORT fs = first;
      if (!readOnly && (fs & KC_VIRTUALKEY) != 0 && (fs & KC_KEYUP) == 0) {
        switch (SHORT2FROMMP(mp2)) {
          case VK_LEFT:
            // At an end the arm stays where it is, but the key still counts as used.
            setArm(hwnd, *e, e->arm - 1, true);
            return MRFROMLONG(TRUE);
          case VK_RIGHT:
            setArm(hwnd, *e, e->arm + 1, true);
            return MRFROMLONG(TRUE);
          case VK_HOME:
            setArm(hwnd, *e, 0, true);
            return MRFROMLONG(TRUE);
          case VK_END:
            setArm(hwnd, *e, e->increments - 1, true);
            return MRFROMLONG(TRUE);
          default:
            break;
        }
      }
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_BUTTON1DOWN: {
      // Leaves before setFocus, so clicking a read-only slider neither moves the focus nor the
      // arm.
      if (readOnly) return MRFROMLONG(TRUE);
      s->setFocus(hwnd);
      if (s->windows() != nullptr) {
        setArm(hwnd, *e, incrementAtPixel(pixelLayoutNow(hwnd, *e), *e, static_cast<SHORT>(first)),
               true);
        return MRFROMLONG(TRUE);
      }
      Layout l = layoutOf(hwnd, *e);
      CellPos cell = cellOfPoint(hwnd, static_cast<SHORT>(first), static_cast<SHORT>(second));
      int span = std::max(l.col1 - l.col0, 1);
      // A click beside the shaft selects the nearest end; its row plays no part.
      int col = std::clamp(cell.col, l.col0, l.col1) - l.col0;
      setArm(hwnd, *e, (col * (e->increments - 1) + span / 2) / span, true);
      return MRFROMLONG(TRUE);
    }
    case WM_PAINT:
      paintSlider(hwnd, *e);
      return nullptr;
    case WM_QUERYDLGCODE:
      return MRFROMLONG(readOnly ? DLGC_STATIC : 0);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace volsum::pm
