#include "platform/pm/x11/x11_device.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/x11/x11_keys.h"

// The X headers come last: their macros (None, Bool, Status) must not meet ours.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace volsum::pm::x11 {
namespace {

// The display as it may be named in a message: name characters only.
std::string shownDisplay(const char* name) {
  const char* display = name != nullptr ? name : std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return "(none)";
  std::string out;
  for (const char* p = display; *p != '\0' && out.size() < 60; ++p) {
    const bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') ||
                       (*p >= '0' && *p <= '9') || *p == ':' || *p == '.' || *p == '-' ||
                       *p == '_' || *p == '/';
    out.push_back(plain ? *p : '?');
  }
  return out;
}

std::uint32_t packed(Rgb c) {
  return (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
}

std::string latin1(const std::string& utf8) {
  std::string out;
  for (char32_t ch : decodeUtf8(utf8)) {
    out.push_back(ch >= 0x20 && ch <= 0xFF && !(ch >= 0x7F && ch < 0xA0) ? static_cast<char>(ch)
                                                                         : '?');
  }
  return out;
}

// The faces through fontconfig: the machine's (or the tests' own configuration's) sans and
// monospaced families stand for the system's proportional and monospaced fonts.
std::string patternOf(const FontRequest& font) {
  std::string name = font.face == FontFace::Monospaced ? "monospace" : "sans";
  name += ":size=" + std::to_string(font.points);
  if (font.bold) name += ":weight=bold";
  return name;
}

// The display's name as the connection is keyed: the one asked for, else $DISPLAY.
std::string connectionKey(const char* name) {
  const char* display = name != nullptr ? name : std::getenv("DISPLAY");
  return display != nullptr ? display : "";
}

// The connection connectDisplay() made, until a device takes it. A display is opened once: a
// server whose only client closes its connection resets, and refuses the connection that
// follows meanwhile (a session's first program is such a client).
struct HeldConnection {
  Display* display = nullptr;
  std::string key;
};
HeldConnection gHeld;

// The line a lost connection ends the program with, made while everything still works.
std::string gLostLine;

// Xlib calls this when the server's connection breaks (the server ended or was killed); it
// must not return, and nothing that goes through the connection may run any more: the
// program's own line, and out at once, without the exit handlers that would close windows.
int onConnectionLost(Display*) {
  if (write(STDERR_FILENO, gLostLine.data(), gLostLine.size()) < 0) {
    // Nothing more can be said.
  }
  _exit(1);
}

Display* openConnection(const char* displayName, std::string* why) {
  Display* display = XOpenDisplay(displayName);
  if (display == nullptr) {
    *why = "the X display " + shownDisplay(displayName) + " cannot be opened";
    return nullptr;
  }
  gLostLine = std::string(program_invocation_short_name) + ": the X display " +
              shownDisplay(displayName) + " went away\n";
  XSetIOErrorHandler(onConnectionLost);
  return display;
}

// The held connection when it is to `displayName`, else a new one.
Display* takeConnection(const char* displayName, std::string* why) {
  if (gHeld.display != nullptr && gHeld.key == connectionKey(displayName)) {
    Display* display = gHeld.display;
    gHeld.display = nullptr;
    return display;
  }
  return openConnection(displayName, why);
}

// Errors of requests that may meet a window the window manager has just taken away (focus on
// an unmapped window) are no reason to end the program.
int ignoreError(Display*, XErrorEvent*) { return 0; }

short clampShort(int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); }
unsigned short clampSize(int v) { return static_cast<unsigned short>(std::clamp(v, 0, 65535)); }

}  // namespace

// One frame's X window and its back buffer.
struct FrameWindow {
  ::Window window = 0;
  Pixmap pixmap = 0;
  XftDraw* draw = nullptr;
  int width = 0, height = 0;
  bool mapped = false;     // we asked for it to show
  bool iconic = false;     // the window manager keeps it as an icon
  bool unmapping = false;  // an UnmapNotify of our own hide is on its way
  FramePlacement look;     // what its properties say
  bool placed = false;     // its properties were set once
};

struct X11Device::State : Canvas {
  Display* display = nullptr;
  int screen = 0;
  Visual* visual = nullptr;
  Colormap colormap = 0;
  int depth = 0;
  ::Window root = 0;
  GC gc = nullptr;
  Atom protocols = 0, deleteWindow = 0, netWmName = 0, netWmIcon = 0, utf8 = 0, wmState = 0,
       netWmState = 0, netWmStateModal = 0, netWmType = 0, netWmTypeDialog = 0, netWmTypeNormal = 0,
       netWmTypePopup = 0, netWmPid = 0, motifHints = 0, netActiveWindow = 0,
       netSupportingCheck = 0, netMoveResize = 0;
  std::map<std::uint32_t, XftColor> colors;
  std::map<std::uint32_t, FrameWindow> frames;
  // A font as the device has it: the face fontconfig gave, and the pitch every character is
  // drawn at where a monospaced request found no monospaced face (0: the face's own advances).
  struct Face {
    XftFont* font = nullptr;
    int pitch = 0;
  };
  std::map<std::string, Face> fonts;
  std::optional<std::string> monospacedFamily;  // "" where the machine has no monospaced face
  std::map<std::string, FontMetrics> measures;
  // The canvas being drawn.
  FrameWindow* current = nullptr;
  PixelRect clip;

  ~State() override {
    if (display == nullptr) return;
    for (auto& [id, f] : frames) release(f);
    for (auto& entry : colors) XftColorFree(display, visual, colormap, &entry.second);
    for (auto& [name, face] : fonts) {
      if (face.font != nullptr) XftFontClose(display, face.font);
    }
    if (gc != nullptr) XFreeGC(display, gc);
    XCloseDisplay(display);
    // The font library's configuration goes with the last window: a program leaves no
    // memory behind (the sanitizer builds check).
    FcFini();
  }

  void release(FrameWindow& f) {
    if (f.draw != nullptr) XftDrawDestroy(f.draw);
    if (f.pixmap != 0) XFreePixmap(display, f.pixmap);
    if (f.window != 0) XDestroyWindow(display, f.window);
    f = FrameWindow{};
  }

  XftColor* color(Rgb rgb) {
    const std::uint32_t key = packed(rgb);
    auto it = colors.find(key);
    if (it == colors.end()) {
      XRenderColor value{static_cast<unsigned short>(rgb.r * 257),
                         static_cast<unsigned short>(rgb.g * 257),
                         static_cast<unsigned short>(rgb.b * 257), 0xFFFF};
      XftColor allocated{};
      XftColorAllocValue(display, visual, colormap, &value, &allocated);
      it = colors.emplace(key, allocated).first;
    }
    return &it->second;
  }

  XftFont* font(const FontRequest& request) { return face(request).font; }

  Face& face(const FontRequest& request) {
    const std::string name = patternOf(request);
    auto it = fonts.find(name);
    if (it != fonts.end()) return it->second;
    Face f;
    if (request.face == FontFace::Monospaced) {
      f = openMonospaced(request);
    } else {
      f.font = XftFontOpenName(display, screen, name.c_str());
    }
    return fonts[name] = f;
  }

  // A face of this family, size and weight, as fontconfig matches it (null for none).
  XftFont* open(const std::string& family, double points, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddDouble(pattern, FC_SIZE, points);
    if (bold) FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcResult result = FcResultNoMatch;
    FcPattern* matched = XftFontMatch(display, screen, pattern, &result);
    FcPatternDestroy(pattern);
    return matched == nullptr ? nullptr : XftFontOpenPattern(display, matched);
  }

  static bool isMonospaced(XftFont* f) {
    int spacing = FC_PROPORTIONAL;
    return f != nullptr &&
           FcPatternGetInteger(f->pattern, FC_SPACING, 0, &spacing) == FcResultMatch &&
           spacing >= FC_DUAL;
  }

  // The family a monospaced request asks for: the machine's "monospace" where it is a face of
  // fixed advances, else the first such family the machine has (by name), else none.
  const std::string& fixedFamily() {
    if (monospacedFamily) return *monospacedFamily;
    monospacedFamily = std::string();
    XftFont* configured = open("monospace", 10, false);
    const bool fixed = isMonospaced(configured);
    if (configured != nullptr) XftFontClose(display, configured);
    if (fixed) return *monospacedFamily = "monospace";
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddInteger(wanted, FC_SPACING, FC_MONO);
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
    std::vector<std::string> families;
    if (FcFontSet* set = FcFontList(nullptr, wanted, fields)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
          families.emplace_back(reinterpret_cast<const char*>(family));
        }
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(fields);
    FcPatternDestroy(wanted);
    std::sort(families.begin(), families.end());
    if (!families.empty()) *monospacedFamily = families.front();
    return *monospacedFamily;
  }

  // A monospaced face that fits the line the dialog units give it: the proportional face's
  // height at the same size (8 units); a taller one is taken half a point smaller until it
  // fits. Without any monospaced face the machine's "monospace" is drawn at a fixed pitch, so
  // that columns of text still line up.
  Face openMonospaced(const FontRequest& request) {
    XftFont* sans = font(FontRequest{FontFace::Proportional, request.points, request.bold});
    const int room = sans != nullptr ? sans->ascent + sans->descent : 0;
    const std::string& family = fixedFamily();
    const std::string name = family.empty() ? std::string("monospace") : family;
    Face f;
    for (double points = request.points;; points -= 0.5) {
      f.font = open(name, points, request.bold);
      if (f.font == nullptr || room == 0 || f.font->ascent + f.font->descent <= room ||
          points <= 4) {
        break;
      }
      XftFontClose(display, f.font);
    }
    if (family.empty() && f.font != nullptr) f.pitch = averageAdvance(f.font);
    return f;
  }

  // The average character width of text: the advances of the lower-case letters and the
  // space weighted by how often each occurs in English text (per thousand characters).
  int averageAdvance(XftFont* f) {
    static constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                         56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};
    long sum = 0, weights = 0;
    for (int i = 0; i < 27; ++i) {
      const FcChar8 ch = static_cast<FcChar8>(i < 26 ? 'a' + i : ' ');
      XGlyphInfo extents{};
      XftTextExtents8(display, f, &ch, 1, &extents);
      sum += static_cast<long>(extents.xOff) * kWeights[i];
      weights += kWeights[i];
    }
    return std::max(static_cast<int>((sum + weights / 2) / weights), 1);
  }

  bool wmRunning() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, root, netSupportingCheck, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       data != nullptr && count == 1;
    if (data != nullptr) XFree(data);
    return found;
  }

  FrameWindow* frameOfWindow(::Window w, std::uint32_t* id) {
    for (auto& [frame, f] : frames) {
      if (f.window == w) {
        *id = frame;
        return &f;
      }
    }
    return nullptr;
  }

  void copyToWindow(FrameWindow& f) {
    if (f.pixmap == 0) return;
    XCopyArea(display, f.pixmap, f.window, gc, 0, 0, static_cast<unsigned>(f.width),
              static_cast<unsigned>(f.height), 0, 0);
  }

  void createWindow(FrameWindow& f, const FramePlacement& p) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = color(Rgb{204, 204, 204})->pixel;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                            StructureNotifyMask | PropertyChangeMask | PointerMotionMask |
                            LeaveWindowMask;
    attributes.override_redirect = p.popup ? True : False;
    attributes.save_under = p.popup ? True : False;
    f.window = XCreateWindow(
        display, root, p.x, p.y, static_cast<unsigned>(p.width), static_cast<unsigned>(p.height), 0,
        depth, InputOutput, visual,
        CWBackPixel | CWBitGravity | CWEventMask | CWOverrideRedirect | CWSaveUnder, &attributes);
    XClassHint* classHint = XAllocClassHint();
    std::string name = program_invocation_short_name;
    std::string className = name;
    if (!className.empty() && className[0] >= 'a' && className[0] <= 'z') className[0] -= 32;
    classHint->res_name = name.data();
    classHint->res_class = className.data();
    XWMHints* wmHints = XAllocWMHints();
    wmHints->flags = InputHint | StateHint;
    wmHints->input = True;
    wmHints->initial_state = NormalState;
    XSetWMProperties(display, f.window, nullptr, nullptr, nullptr, 0, nullptr, wmHints, classHint);
    XFree(wmHints);
    XFree(classHint);
    XSetWMProtocols(display, f.window, &deleteWindow, 1);
    // The process is named too, so that a desktop (or a test) finds its windows.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, f.window, netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
  }

  void setProperties(FrameWindow& f, const FramePlacement& p) {
    const bool first = !f.placed;
    // The position is the window system's only at first: later the window manager's moves are
    // what the window system learns, and it never moves the window back.
    if (first || p.width != f.look.width || p.height != f.look.height ||
        p.fixedSize != f.look.fixedSize) {
      XSizeHints* hints = XAllocSizeHints();
      hints->flags = PPosition | PSize;
      hints->x = p.x;
      hints->y = p.y;
      hints->width = p.width;
      hints->height = p.height;
      if (p.fixedSize) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = p.width;
        hints->min_height = hints->max_height = p.height;
      }
      XSetWMNormalHints(display, f.window, hints);
      XFree(hints);
      if (!first) {
        XResizeWindow(display, f.window, static_cast<unsigned>(p.width),
                      static_cast<unsigned>(p.height));
      }
    }
    if (first || p.title != f.look.title) {
      const std::string plain = latin1(p.title);
      XChangeProperty(display, f.window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
      XChangeProperty(display, f.window, netWmName, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(p.title.data()),
                      static_cast<int>(p.title.size()));
    }
    if (first || p.icons != f.look.icons) setIcons(f, p.icons);
    if (first || p.owner != f.look.owner || p.modal != f.look.modal) {
      auto owner = frames.find(p.owner);
      if (owner != frames.end() && owner->second.window != 0) {
        XSetTransientForHint(display, f.window, owner->second.window);
      }
      const Atom type = p.popup ? netWmTypePopup : p.owner != 0 ? netWmTypeDialog : netWmTypeNormal;
      XChangeProperty(display, f.window, netWmType, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&type), 1);
      if (p.modal) {
        XChangeProperty(display, f.window, netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&netWmStateModal), 1);
      }
    }
    if (first || p.minimizable != f.look.minimizable || p.fixedSize != f.look.fixedSize) {
      // The decorations and functions the window manager offers: no maximise or resize on a
      // dialog border, minimise only where the frame has it.
      constexpr unsigned long kFunctions = 1, kDecorations = 2;
      constexpr unsigned long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16,
                              kFuncClose = 32;
      constexpr unsigned long kDecoBorder = 2, kDecoResize = 4, kDecoTitle = 8, kDecoMenu = 16,
                              kDecoMinimize = 32, kDecoMaximize = 64;
      unsigned long hints[5] = {kFunctions | kDecorations, kFuncMove | kFuncClose,
                                kDecoBorder | kDecoTitle | kDecoMenu, 0, 0};
      if (p.minimizable) {
        hints[1] |= kFuncMinimize;
        hints[2] |= kDecoMinimize;
      }
      if (!p.fixedSize) {
        hints[1] |= kFuncResize | kFuncMaximize;
        hints[2] |= kDecoResize | kDecoMaximize;
      }
      XChangeProperty(display, f.window, motifHints, motifHints, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(hints), 5);
    }
    f.look = p;
    f.placed = true;
  }

  void setIcons(FrameWindow& f, const std::vector<const IconImage*>& icons) {
    // Width, height, then ARGB pixels row by row, for every size; format 32 properties are
    // passed as longs.
    std::vector<unsigned long> data;
    for (const IconImage* icon : icons) {
      if (icon == nullptr || icon->cx == 0 || icon->cy == 0 ||
          icon->pixels.size() != std::size_t{icon->cx} * icon->cy)
        continue;
      data.push_back(icon->cx);
      data.push_back(icon->cy);
      for (std::uint8_t index : icon->pixels) {
        const bool opaque = index != IconImage::kTransparent && index < icon->palette.size();
        data.push_back(opaque ? 0xFF000000UL | icon->palette[index] : 0UL);
      }
    }
    if (data.empty()) {
      XDeleteProperty(display, f.window, netWmIcon);
      return;
    }
    XChangeProperty(display, f.window, netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
  }

  // Canvas.
  void setClip(const PixelRect& r) override {
    clip = r.intersect(PixelRect{0, 0, current->width, current->height});
    XRectangle rect{clampShort(clip.x), clampShort(clip.y), clampSize(clip.width),
                    clampSize(clip.height)};
    XftDrawSetClipRectangles(current->draw, 0, 0, &rect, 1);
    XSetClipRectangles(display, gc, 0, 0, &rect, 1, Unsorted);
  }

  void fill(const PixelRect& r, Rgb colour) override {
    const PixelRect c = r.intersect(clip);
    if (c.empty()) return;
    XftDrawRect(current->draw, color(colour), c.x, c.y, static_cast<unsigned>(c.width),
                static_cast<unsigned>(c.height));
  }

  void text(int x, int baseline, std::u32string_view chars, const FontRequest& request,
            Rgb colour) override {
    const Face& fc = face(request);
    XftFont* f = fc.font;
    if (f == nullptr || chars.empty() || x >= clip.right()) return;
    // Only what can reach the clip goes to the server: a glyph is at least a pixel wide, and
    // a request of an unbounded text ends the connection.
    chars = chars.substr(0, std::min(chars.size(), static_cast<std::size_t>(clip.right() - x)));
    std::vector<FcChar32> glyphs;
    for (char32_t ch : chars) {
      FcChar32 g = static_cast<FcChar32>(safeGlyph(ch));
      if (!XftCharExists(display, f, g)) g = U'?';
      glyphs.push_back(g);
    }
    if (fc.pitch > 0) {
      // Each character centred in a cell of the pitch.
      std::vector<XftCharSpec> specs;
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        XGlyphInfo extents{};
        XftTextExtents32(display, f, &glyphs[i], 1, &extents);
        const int at = x + static_cast<int>(i) * fc.pitch + (fc.pitch - extents.xOff) / 2;
        specs.push_back(XftCharSpec{glyphs[i], static_cast<short>(std::clamp(at, -32768, 32767)),
                                    static_cast<short>(std::clamp(baseline, -32768, 32767))});
      }
      XftDrawCharSpec(current->draw, color(colour), f, specs.data(),
                      static_cast<int>(specs.size()));
      return;
    }
    XftDrawString32(current->draw, color(colour), f, x, baseline, glyphs.data(),
                    static_cast<int>(glyphs.size()));
  }

  void image(const IconImage& icon, const PixelRect& r) override {
    if (icon.cx == 0 || icon.cy == 0 || icon.pixels.size() != std::size_t{icon.cx} * icon.cy)
      return;
    std::map<std::uint8_t, std::vector<XRectangle>> byColour;
    for (int y = 0; y < icon.cy; ++y) {
      const int y0 = r.y + y * r.height / icon.cy, y1 = r.y + (y + 1) * r.height / icon.cy;
      for (int x = 0; x < icon.cx; ++x) {
        const std::uint8_t index =
            icon.pixels[static_cast<std::size_t>(y) * icon.cx + static_cast<std::size_t>(x)];
        if (index == IconImage::kTransparent || index >= icon.palette.size()) continue;
        const int x0 = r.x + x * r.width / icon.cx, x1 = r.x + (x + 1) * r.width / icon.cx;
        if (x1 <= x0 || y1 <= y0) continue;
        byColour[index].push_back(
            XRectangle{clampShort(x0), clampShort(y0), clampSize(x1 - x0), clampSize(y1 - y0)});
      }
    }
    for (auto& [index, rects] : byColour) {
      XSetForeground(display, gc, color(rgbFromLong(icon.palette[index]))->pixel);
      XFillRectangles(display, current->pixmap, gc, rects.data(), static_cast<int>(rects.size()));
    }
  }

  void triangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgb colour) override {
    XPoint points[3] = {{clampShort(x0), clampShort(y0)},
                        {clampShort(x1), clampShort(y1)},
                        {clampShort(x2), clampShort(y2)}};
    XSetForeground(display, gc, color(colour)->pixel);
    XFillPolygon(display, current->pixmap, gc, points, 3, Convex, CoordModeOrigin);
  }
};

X11Device::X11Device(std::unique_ptr<State> state) : s_(std::move(state)) {}

X11Device::~X11Device() = default;

std::unique_ptr<X11Device> X11Device::open(const char* displayName, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  auto s = std::make_unique<State>();
  std::string why;
  s->display = takeConnection(displayName, &why);
  if (s->display == nullptr) return fail(why);
  XSetErrorHandler(ignoreError);
  s->screen = XDefaultScreen(s->display);
  s->visual = XDefaultVisual(s->display, s->screen);
  s->colormap = XDefaultColormap(s->display, s->screen);
  s->depth = XDefaultDepth(s->display, s->screen);
  s->root = XRootWindow(s->display, s->screen);
  if (s->font(kDialogFont) == nullptr ||
      s->font(FontRequest{FontFace::Monospaced, 10, false}) == nullptr) {
    return fail("the X display has no usable font");
  }
  s->gc = XCreateGC(s->display, s->root, 0, nullptr);
  auto atom = [&](const char* name) { return XInternAtom(s->display, name, False); };
  s->protocols = atom("WM_PROTOCOLS");
  s->deleteWindow = atom("WM_DELETE_WINDOW");
  s->netWmName = atom("_NET_WM_NAME");
  s->netWmIcon = atom("_NET_WM_ICON");
  s->utf8 = atom("UTF8_STRING");
  s->wmState = atom("WM_STATE");
  s->netWmState = atom("_NET_WM_STATE");
  s->netWmStateModal = atom("_NET_WM_STATE_MODAL");
  s->netWmType = atom("_NET_WM_WINDOW_TYPE");
  s->netWmTypeDialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
  s->netWmTypeNormal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
  s->netWmTypePopup = atom("_NET_WM_WINDOW_TYPE_POPUP_MENU");
  s->netWmPid = atom("_NET_WM_PID");
  s->motifHints = atom("_MOTIF_WM_HINTS");
  s->netActiveWindow = atom("_NET_ACTIVE_WINDOW");
  s->netSupportingCheck = atom("_NET_SUPPORTING_WM_CHECK");
  s->netMoveResize = atom("_NET_WM_MOVERESIZE");
  return std::unique_ptr<X11Device>(new X11Device(std::move(s)));
}

int X11Device::screenWidth() { return XDisplayWidth(s_->display, s_->screen); }
int X11Device::screenHeight() { return XDisplayHeight(s_->display, s_->screen); }

FontMetrics X11Device::metrics(const FontRequest& request) {
  State& s = *s_;
  const std::string name = patternOf(request);
  auto it = s.measures.find(name);
  if (it != s.measures.end()) return it->second;
  FontMetrics m;
  const State::Face& face = s.face(request);
  if (XftFont* f = face.font) {
    m.ascent = f->ascent;
    m.descent = f->descent;
    m.averageWidth = face.pitch > 0 ? face.pitch : s.averageAdvance(f);
  }
  s.measures[name] = m;
  return m;
}

int X11Device::textWidth(const FontRequest& request, std::u32string_view chars) {
  State& s = *s_;
  const State::Face& face = s.face(request);
  XftFont* f = face.font;
  if (f == nullptr || chars.empty()) return 0;
  if (face.pitch > 0) return face.pitch * static_cast<int>(chars.size());
  std::vector<FcChar32> glyphs;
  for (char32_t ch : chars) {
    FcChar32 g = static_cast<FcChar32>(safeGlyph(ch));
    if (!XftCharExists(s.display, f, g)) g = U'?';
    glyphs.push_back(g);
  }
  XGlyphInfo extents{};
  XftTextExtents32(s.display, f, glyphs.data(), static_cast<int>(glyphs.size()), &extents);
  return extents.xOff;
}

Canvas& X11Device::draw(std::uint32_t frame, const FramePlacement& placement) {
  State& s = *s_;
  FrameWindow& f = s.frames[frame];
  if (f.window == 0) s.createWindow(f, placement);
  s.setProperties(f, placement);
  if (f.pixmap == 0 || f.width != placement.width || f.height != placement.height) {
    if (f.draw != nullptr) XftDrawDestroy(f.draw);
    if (f.pixmap != 0) XFreePixmap(s.display, f.pixmap);
    f.width = placement.width;
    f.height = placement.height;
    f.pixmap = XCreatePixmap(s.display, f.window, static_cast<unsigned>(f.width),
                             static_cast<unsigned>(f.height), static_cast<unsigned>(s.depth));
    f.draw = XftDrawCreate(s.display, f.pixmap, s.visual, s.colormap);
  }
  s.current = &f;
  s.setClip(PixelRect{0, 0, f.width, f.height});
  return s;
}

void X11Device::show(std::uint32_t frame) {
  State& s = *s_;
  auto it = s.frames.find(frame);
  if (it == s.frames.end()) return;
  FrameWindow& f = it->second;
  XSetClipMask(s.display, s.gc, None);
  if (!f.mapped) {
    XMapRaised(s.display, f.window);
    f.mapped = true;
    f.iconic = false;
  }
  s.copyToWindow(f);
  XFlush(s.display);
}

void X11Device::hide(std::uint32_t frame) {
  State& s = *s_;
  auto it = s.frames.find(frame);
  if (it == s.frames.end() || !it->second.mapped) return;
  FrameWindow& f = it->second;
  // An icon is unmapped already: no unmap of ours is then on its way.
  f.unmapping = !f.iconic;
  f.mapped = false;
  f.iconic = false;
  if (f.look.popup) {
    XUnmapWindow(s.display, f.window);
  } else {
    XWithdrawWindow(s.display, f.window, s.screen);
  }
  XFlush(s.display);
}

void X11Device::iconify(std::uint32_t frame) {
  State& s = *s_;
  auto it = s.frames.find(frame);
  if (it == s.frames.end() || it->second.iconic) return;
  FrameWindow& f = it->second;
  f.iconic = true;
  XIconifyWindow(s.display, f.window, s.screen);
  // Without a window manager nobody else takes the window off the screen.
  if (!s.wmRunning()) XUnmapWindow(s.display, f.window);
  XFlush(s.display);
}

void X11Device::move(std::uint32_t frame) {
  State& s = *s_;
  auto it = s.frames.find(frame);
  if (it == s.frames.end() || !it->second.mapped || it->second.iconic || !s.wmRunning()) return;
  // A keyboard move, as the window manager's own menu starts it (_NET_WM_MOVERESIZE_MOVE_KEYBOARD).
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = it->second.window;
  e.xclient.message_type = s.netMoveResize;
  e.xclient.format = 32;
  e.xclient.data.l[0] = it->second.look.x;
  e.xclient.data.l[1] = it->second.look.y;
  e.xclient.data.l[2] = 10;
  e.xclient.data.l[3] = 0;
  e.xclient.data.l[4] = 1;
  XSendEvent(s.display, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(s.display);
}

void X11Device::focus(std::uint32_t frame) {
  State& s = *s_;
  auto it = s.frames.find(frame);
  if (it == s.frames.end() || !it->second.mapped || it->second.iconic) return;
  if (s.wmRunning()) {
    // Asked of the window manager, as a pager would: it may have the window still unmapped.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = it->second.window;
    e.xclient.message_type = s.netActiveWindow;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(s.display, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    XSetInputFocus(s.display, it->second.window, RevertToParent, CurrentTime);
  }
  XFlush(s.display);
}

void X11Device::forget(std::uint32_t frame) {
  State& s = *s_;
  auto it = s.frames.find(frame);
  if (it == s.frames.end()) return;
  if (s.current == &it->second) s.current = nullptr;
  s.release(it->second);
  s.frames.erase(it);
  XFlush(s.display);
}

InputEvent X11Device::waitEvent(int timeoutMs) {
  State& s = *s_;
  auto frameEvent = [](FrameEvent::What what, std::uint32_t frame, int x = 0, int y = 0) {
    InputEvent e;
    e.kind = InputEvent::Kind::Frame;
    e.frame = FrameEvent{what, frame, x, y};
    return e;
  };
  const std::int64_t deadline = timeoutMs < 0 ? -1 : clockMs() + timeoutMs;
  for (;;) {
    // With a time to wait: the connection polled until an event is there or the time passed.
    if (deadline >= 0 && XPending(s.display) == 0) {
      pollfd connection{ConnectionNumber(s.display), POLLIN, 0};
      const auto left = static_cast<int>(std::max<std::int64_t>(deadline - clockMs(), 0));
      if (poll(&connection, 1, left) == 0) {
        InputEvent timeout;
        timeout.kind = InputEvent::Kind::Timeout;
        return timeout;
      }
      if (XPending(s.display) == 0) continue;  // a signal, or bytes that made no event
    }
    XEvent event;
    XNextEvent(s.display, &event);
    std::uint32_t frame = 0;
    FrameWindow* f = s.frameOfWindow(event.xany.window, &frame);
    if (f == nullptr && event.type != MappingNotify) continue;
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0) {
          s.copyToWindow(*f);
          XFlush(s.display);
        }
        break;
      case ConfigureNotify: {
        if (f->look.popup) break;
        // Where the window is on the screen, whoever reparented it.
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(s.display, f->window, s.root, 0, 0, &x, &y, &child);
        if (x == f->look.x && y == f->look.y) break;
        f->look.x = x;
        f->look.y = y;
        return frameEvent(FrameEvent::What::Moved, frame, x, y);
      }
      case UnmapNotify:
        if (f->unmapping) {
          f->unmapping = false;
        } else if (f->mapped && !f->look.popup) {
          f->iconic = true;
          return frameEvent(FrameEvent::What::Minimized, frame);
        }
        break;
      case MapNotify:
        if (f->iconic) {
          f->iconic = false;
          return frameEvent(FrameEvent::What::Restored, frame);
        }
        break;
      case KeyPress: {
        char text[32];
        KeySym keysym = 0;
        XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        const unsigned state = event.xkey.state;
        const KeyModifiers modifiers{(state & ShiftMask) != 0, (state & ControlMask) != 0,
                                     (state & Mod1Mask) != 0};
        if (std::optional<InputEvent> e = keyFromKeysym(keysym, modifiers)) return *e;
        break;
      }
      case ButtonPress:
      case ButtonRelease: {
        const int button = static_cast<int>(event.xbutton.button);
        const bool press = event.type == ButtonPress;
        if (button < 1 || button > 5 || (button >= 4 && !press)) break;  // the wheel: one step
        InputEvent e = mouseEvent(0, 0, button, press);
        e.mouse.frame = frame;
        e.mouse.x = event.xbutton.x;
        e.mouse.y = event.xbutton.y;
        return e;
      }
      case MotionNotify:
      case LeaveNotify: {
        // Only where the pointer is now: the moves queued right behind this one are past. A
        // move queued after a press or a release is not: taken early, it would come before the
        // press (a quick drag of a scroll thumb would then move nothing).
        while (event.type == MotionNotify && XEventsQueued(s.display, QueuedAlready) > 0) {
          XEvent next;
          XPeekEvent(s.display, &next);
          if (next.type != MotionNotify || next.xmotion.window != f->window) break;
          XNextEvent(s.display, &event);
        }
        InputEvent e = mouseEvent(0, 0, 0, false);
        e.mouse.frame = frame;
        e.mouse.x = event.type == MotionNotify ? event.xmotion.x : -1;
        e.mouse.y = event.type == MotionNotify ? event.xmotion.y : -1;
        return e;
      }
      case ClientMessage:
        if (event.xclient.message_type == s.protocols && event.xclient.format == 32 &&
            static_cast<Atom>(event.xclient.data.l[0]) == s.deleteWindow) {
          return frameEvent(FrameEvent::What::Close, frame);
        }
        break;
      case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        break;
      default:
        break;
    }
  }
}

void X11Device::beep(unsigned, unsigned) {
  XBell(s_->display, 0);
  XFlush(s_->display);
}

bool connectDisplay(const char* displayName, std::string* why) {
  const std::string key = connectionKey(displayName);
  if (gHeld.display != nullptr && gHeld.key == key) return true;
  std::string reason;
  Display* display = openConnection(displayName, &reason);
  if (display == nullptr) {
    if (why != nullptr) *why = reason;
    return false;
  }
  if (gHeld.display != nullptr) XCloseDisplay(gHeld.display);
  gHeld.display = display;
  gHeld.key = key;
  return true;
}

namespace {
std::string gLastError;
}  // namespace

std::function<std::unique_ptr<Device>()> x11DeviceFactory() {
  return []() -> std::unique_ptr<Device> {
    gLastError.clear();
    return X11Device::open(nullptr, &gLastError);
  };
}

void installX11Device() { setDeviceFactory(x11DeviceFactory()); }

std::string x11DeviceError() { return gLastError; }

}  // namespace volsum::pm::x11
