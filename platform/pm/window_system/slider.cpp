// The slider (horizontal): a shaft with an arm at one of its increments, an optional ribbon
// strip from the shaft's start to the arm, ticks of given lengths and scale texts above the
// shaft, and owner drawing of its parts through WM_DRAWITEM. It is measured and painted once,
// in the units of the surface it is shown on; the program's measures (shaft dimensions, tick
// lengths, arm positions) are pixels.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/surface.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {
namespace {

constexpr Rgb kRibbonColor{0, 0, 160};
constexpr Rgb kShaftFace = kWhite;
constexpr Rgb kArmFace = kDialogColor;

// In pixels: the shaft's breadth where the program gives none, and the arm's width.
constexpr int kDefaultShaftBreadth = 14;
constexpr int kArmPixels = 10;
constexpr int kReadOnlyArmPixels = 4;

struct SliderExtra : WindowExtra {
  int increments = 1;
  int arm = 0;
  USHORT shaftBreadth = 0;  // pixels; 0: the default breadth
  USHORT shaftLength = 0;   // pixels; 0: the control's width
  std::vector<USHORT> ticks;
  std::vector<std::string> scaleTexts;
};

// Where the parts go, in the surface's units from the window's top left.
struct Geometry {
  int width = 0, height = 0;
  Rect shaft;          // the shaft's box
  Rect groove;         // inside the shaft's edges: the ribbon's room
  int x0 = 0, x1 = 0;  // the units of the first and the last increment
  int armWidth = 1;
  bool below = false;  // ticks and texts under the shaft (a shaft at the top)
  int textY = 0;       // the top of the scale texts' line
  FontRequest font;
};

bool hasScaleTexts(const SliderExtra& e) {
  return std::any_of(e.scaleTexts.begin(), e.scaleTexts.end(),
                     [](const std::string& t) { return !t.empty(); });
}

// The shaft as its dimensions ask (to the nearest unit down, the units it reaches into
// across), centred along the control; the ticks grow away from it by their lengths and the
// scale texts stand beyond the longest tick. At the top of the control ticks and texts go
// under the shaft, at the bottom above it, and in the middle the shaft, ticks and texts are
// centred together. The increments spread along the shaft, kept in from its ends by the room
// of half the arm inside the shaft's edges and of half the widest scale text.
Geometry geometryOf(HWND hwnd, const SliderExtra& e) {
  SurfaceMetrics& m = currentSystem()->metrics();
  Window* w = currentSystem()->window(hwnd);
  const int across = m.pixelsPerUnitAcross(), down = m.pixelsPerUnitDown();
  // A program's measures and the slider's own are pixels at the pixel scale 1.
  const int scale = m.pixelScale();
  Geometry g;
  g.font = fontOf(hwnd);
  g.width = m.width(hwnd);
  g.height = m.height(hwnd);
  const int breadthPixels = (e.shaftBreadth != 0 ? e.shaftBreadth : kDefaultShaftBreadth) * scale;
  const int breadth = std::min(std::max(1, (breadthPixels + down / 2) / down), g.height);
  const int length = e.shaftLength != 0
                         ? std::min(g.width, (e.shaftLength * scale + across - 1) / across)
                         : g.width;
  int longestTick = 0, widestText = 0;
  for (USHORT t : e.ticks) longestTick = std::max<int>(longestTick, t);
  for (const std::string& t : e.scaleTexts) {
    if (!t.empty()) widestText = std::max(widestText, m.textWidth(g.font, decodeText(t)));
  }
  const int tickUnits = (longestTick * scale + down - 1) / down;
  const int reach = tickUnits + m.textMargin();  // from the shaft's edge to the scale texts
  const int lineHeight = m.lineHeight(g.font);
  const bool texts = hasScaleTexts(e);
  const int block = breadth + (texts ? reach + lineHeight : tickUnits);
  int top;
  if ((w->style & SLS_TOP) != 0) {
    top = 0;
  } else if ((w->style & SLS_BOTTOM) != 0) {
    top = g.height - breadth;
  } else {
    top = (g.height - block) / 2 + (block - breadth);
  }
  g.below = (w->style & SLS_TOP) != 0;  // no room above a shaft at the top
  g.shaft = Rect{(g.width - length) / 2, top, length, breadth};
  g.groove = m.inside(g.shaft, BoxType::SunkenShaft);
  const int armPixels = (w->style & SLS_READONLY) != 0 ? kReadOnlyArmPixels : kArmPixels;
  g.armWidth = std::max(1, armPixels * scale / across);
  const int end =
      std::max(g.groove.x - g.shaft.x + g.armWidth / 2, (widestText + m.textMargin()) / 2);
  g.x0 = g.shaft.x + end;
  g.x1 = std::max(g.x0, g.shaft.right() - 1 - end);
  g.textY = g.below ? g.shaft.bottom() + reach : g.shaft.y - reach - lineHeight;
  return g;
}

// The unit of an increment along the shaft.
int unitOf(const Geometry& g, const SliderExtra& e, int increment) {
  if (e.increments <= 1) return g.x0;
  return g.x0 + (increment * (g.x1 - g.x0) + (e.increments - 1) / 2) / (e.increments - 1);
}

// The increment nearest a unit along the shaft.
int incrementAt(const Geometry& g, const SliderExtra& e, int x) {
  const int span = std::max(g.x1 - g.x0, 1);
  const int along = std::clamp(x, g.x0, g.x1) - g.x0;
  return (along * (e.increments - 1) + span / 2) / span;
}

struct ScaleText {
  std::size_t increment = 0;
  int x = 0, width = 0;  // the first unit and the units it takes
};

// The scale texts that are shown, each centred on its increment. Where neighbours would touch
// or overlap (a short shaft), every second one is left out, or every third and so on, so that
// those shown always have a blank unit between them.
std::vector<ScaleText> shownScaleTexts(const Geometry& g, const SliderExtra& e) {
  SurfaceMetrics& m = currentSystem()->metrics();
  std::vector<ScaleText> all;
  for (int i = 0; i < e.increments; ++i) {
    const std::string& text = e.scaleTexts[static_cast<std::size_t>(i)];
    if (text.empty()) continue;
    const int width = m.textWidth(g.font, decodeText(text));
    all.push_back({static_cast<std::size_t>(i), m.centredOn(unitOf(g, e, i), width), width});
  }
  for (std::size_t step = 1; step <= all.size(); ++step) {
    std::vector<ScaleText> shown;
    bool apart = true;
    for (std::size_t k = 0; k < all.size() && apart; k += step) {
      apart = shown.empty() || shown.back().x + shown.back().width < all[k].x;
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

// The background, the shaft, the ribbon up to the arm and the arm (each offered to the owner
// first), the ticks (at each unit the longest that falls there), the scale texts and the
// focus mark at the arm.
void paintSlider(HWND hwnd, const SliderExtra& e) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  std::unique_ptr<Surface> surface = Surface::of(hps);
  Surface& p = *surface;
  const Geometry g = geometryOf(hwnd, e);
  const Rgb bg = presColor(hwnd, PP_BACKGROUNDCOLOR)
                     .value_or(presColor(w->parent, PP_BACKGROUNDCOLOR).value_or(kDialogColor));
  if (!ownerDraws(hwnd, hps, SDA_BACKGROUND, RECTL{0, 0, w->cx, w->cy})) p.fill(p.bounds(), bg);
  if (!ownerDraws(hwnd, hps, SDA_SLIDERSHAFT, p.windowRect(g.shaft))) {
    p.box(g.shaft, BoxType::SunkenShaft, BoxColours{kShaftFace, bg});
  }
  const int armX = unitOf(g, e, e.arm);
  if ((w->style & SLS_RIBBONSTRIP) != 0 && armX > g.groove.x) {
    const Rect ribbon{g.groove.x, g.groove.y, armX - g.groove.x, g.groove.height};
    if (!ownerDraws(hwnd, hps, SDA_RIBBONSTRIP, p.windowRect(ribbon))) p.fill(ribbon, kRibbonColor);
  }
  const Rect arm{armX - g.armWidth / 2, g.shaft.y, g.armWidth, g.shaft.height};
  if (!ownerDraws(hwnd, hps, SDA_SLIDERARM, p.windowRect(arm))) {
    p.box(arm, BoxType::SliderArm, BoxColours{kArmFace, bg});
  }
  std::vector<int> longest(static_cast<std::size_t>(std::max(g.width, 0)), 0);
  for (int i = 0; i < e.increments; ++i) {
    const int x = unitOf(g, e, i);
    if (x >= 0 && x < g.width) {
      int& slot = longest[static_cast<std::size_t>(x)];
      slot = std::max(slot, static_cast<int>(e.ticks[static_cast<std::size_t>(i)]));
    }
  }
  const int edge = g.below ? g.shaft.bottom() : g.shaft.y;
  for (int x = 0; x < g.width; ++x) {
    const int length = longest[static_cast<std::size_t>(x)];
    if (length > 0) p.tick(x, edge, length, !g.below, kTextColor);
  }
  for (const ScaleText& t : shownScaleTexts(g, e)) {
    p.text(t.x, g.textY, decodeText(e.scaleTexts[t.increment]), g.font, kTextColor, std::nullopt);
  }
  if (s->focus() == hwnd) {
    const int out = 2 * p.metrics().pixelScale();
    p.focusMark(Rect{arm.x - out, arm.y - out, arm.width + 2 * out, arm.height + 2 * out}, arm.x,
                arm.y, FocusStyle::Caret, kTextColor);
  }
  WinEndPaint(hps);
}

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

// ---- the messages, typed ----------------------------------------------------------------------

void create(HWND hwnd, const void* controlData) {
  auto extra = std::make_unique<SliderExtra>();
  if (controlData != nullptr) {
    SLDCDATA d{};
    std::memcpy(&d, controlData, sizeof d);
    if (d.cbSize >= sizeof d) extra->increments = std::max<int>(d.usScale1Increments, 1);
  }
  extra->ticks.assign(static_cast<std::size_t>(extra->increments), 0);
  extra->scaleTexts.assign(static_cast<std::size_t>(extra->increments), std::string());
  currentSystem()->window(hwnd)->extra = std::move(extra);
}

void setShaftDimensions(SliderExtra& e, USHORT breadth, USHORT length) {
  e.shaftBreadth = breadth;
  e.shaftLength = length;
  currentSystem()->invalidate();
}

// The arm at an increment, or at an offset in pixels from the first increment.
void setArmPosition(HWND hwnd, SliderExtra& e, bool byIncrement, SHORT value) {
  if (byIncrement) {
    setArm(hwnd, e, value, false);
    return;
  }
  const Geometry g = geometryOf(hwnd, e);
  const int units = value / currentSystem()->metrics().pixelsPerUnitAcross();
  setArm(hwnd, e, incrementAt(g, e, g.x0 + units), false);
}

// The arm's offset from the first increment and the shaft's span between its first and last
// increments, both in pixels.
struct ArmRange {
  int offset = 0, span = 0;
};
ArmRange armRange(HWND hwnd, const SliderExtra& e) {
  const Geometry g = geometryOf(hwnd, e);
  const int across = currentSystem()->metrics().pixelsPerUnitAcross();
  return ArmRange{(unitOf(g, e, e.arm) - g.x0) * across, (g.x1 - g.x0) * across};
}

bool setTickSize(SliderExtra& e, USHORT tick, USHORT length) {
  if (tick == SMA_SETALLTICKS) {
    std::fill(e.ticks.begin(), e.ticks.end(), length);
  } else if (tick < e.ticks.size()) {
    e.ticks[tick] = length;
  } else {
    return false;
  }
  currentSystem()->invalidate();
  return true;
}

USHORT tickSize(const SliderExtra& e, USHORT tick) {
  return tick < e.ticks.size() ? e.ticks[tick] : 0;
}

bool setScaleText(SliderExtra& e, USHORT tick, const char* text) {
  if (tick >= e.scaleTexts.size()) return false;
  e.scaleTexts[tick] = text == nullptr ? "" : text;
  currentSystem()->invalidate();
  return true;
}

// Copies a scale text into a buffer of `size` bytes (cut to fit, zero-terminated); gives the
// bytes copied, or the text's length without a buffer.
std::size_t scaleText(const SliderExtra& e, USHORT tick, char* buffer, USHORT size) {
  const std::string text = tick < e.scaleTexts.size() ? e.scaleTexts[tick] : "";
  if (buffer == nullptr || size == 0) return text.size();
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

// The window point (pixels, origin lower left) of a tick where it meets the shaft's top.
POINTL tickPosition(HWND hwnd, const SliderExtra& e, USHORT tick) {
  SurfaceMetrics& m = currentSystem()->metrics();
  const Geometry g = geometryOf(hwnd, e);
  POINTL at = m.windowPoint(hwnd, unitOf(g, e, tick), g.shaft.y);
  at.x += m.pixelsPerUnitAcross() / 2;  // the middle of the tick's unit
  return at;
}

// The arrow keys move the arm by an increment, Home and End to the ends; true when taken.
bool key(HWND hwnd, SliderExtra& e, USHORT flags, USHORT virtualKey) {
  if ((flags & KC_VIRTUALKEY) == 0 || (flags & KC_KEYUP) != 0) return false;
  switch (virtualKey) {
    case VK_LEFT:
      setArm(hwnd, e, e.arm - 1, true);
      return true;
    case VK_RIGHT:
      setArm(hwnd, e, e.arm + 1, true);
      return true;
    case VK_HOME:
      setArm(hwnd, e, 0, true);
      return true;
    case VK_END:
      setArm(hwnd, e, e.increments - 1, true);
      return true;
    default:
      return false;
  }
}

// A press takes the keyboard and moves the arm to the increment nearest the pointer.
void press(HWND hwnd, SliderExtra& e, SHORT x, SHORT y) {
  currentSystem()->setFocus(hwnd);
  const SurfacePoint at = currentSystem()->metrics().unitAt(hwnd, x, y);
  setArm(hwnd, e, incrementAt(geometryOf(hwnd, e), e, at.x), true);
}

}  // namespace

MRESULT EXPENTRY sliderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    create(hwnd, PVOIDFROMMP(mp1));
    return nullptr;
  }
  SliderExtra* e = extraOf<SliderExtra>(hwnd);
  if (e == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  const bool readOnly = (currentSystem()->window(hwnd)->style & SLS_READONLY) != 0;
  const USHORT first = SHORT1FROMMP(mp1), second = SHORT2FROMMP(mp1);
  const USHORT low = SHORT1FROMMP(mp2), high = SHORT2FROMMP(mp2);
  switch (msg) {
    case SLM_SETSLIDERINFO:
      if (first == SMA_SHAFTDIMENSIONS) {
        setShaftDimensions(*e, low, high);
        return MRFROMLONG(TRUE);
      }
      if (first == SMA_SLIDERARMPOSITION) {
        setArmPosition(hwnd, *e, second == SMA_INCREMENTVALUE, static_cast<SHORT>(low));
        return MRFROMLONG(TRUE);
      }
      return MRFROMLONG(FALSE);
    case SLM_QUERYSLIDERINFO:
      if (first == SMA_SHAFTDIMENSIONS) return MRFROM2SHORT(e->shaftBreadth, e->shaftLength);
      if (first == SMA_SLIDERARMPOSITION) {
        if (second == SMA_INCREMENTVALUE) return MRFROMSHORT(e->arm);
        const ArmRange range = armRange(hwnd, *e);
        return MRFROM2SHORT(range.offset, range.span);
      }
      return MRFROMLONG(0);
    case SLM_SETTICKSIZE:
      return MRFROMLONG(setTickSize(*e, first, second) ? TRUE : FALSE);
    case SLM_QUERYTICKSIZE:
      return MRFROMSHORT(tickSize(*e, first));
    case SLM_SETSCALETEXT:
      return MRFROMLONG(
          setScaleText(*e, first, static_cast<const char*>(PVOIDFROMMP(mp2))) ? TRUE : FALSE);
    case SLM_QUERYSCALETEXT:
      return MRFROMSHORT(scaleText(*e, first, static_cast<char*>(PVOIDFROMMP(mp2)), second));
    case SLM_QUERYTICKPOS: {
      if (first >= e->ticks.size()) return MRFROMLONG(0);
      const POINTL at = tickPosition(hwnd, *e, first);
      return MRFROM2SHORT(at.x, at.y);
    }
    case WM_CHAR:
      if (!readOnly && key(hwnd, *e, first, high)) return MRFROMLONG(TRUE);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
      if (!readOnly) press(hwnd, *e, static_cast<SHORT>(first), static_cast<SHORT>(second));
      return MRFROMLONG(TRUE);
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
