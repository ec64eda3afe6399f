#include "platform/pm/x11/x11_device.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/pm/x11/cell_shapes.h"
#include "platform/pm/x11/x11_keys.h"

// The X headers come last: their macros (None, Bool, Status) must not meet ours.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace volsum::pm::x11 {
namespace {

// The machine's monospaced font at 10 points stands for the system's monospaced font.
constexpr const char* kFont = "monospace:size=10";
constexpr const char* kBoldFont = "monospace:size=10:weight=bold";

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

Rgb mix(Rgb fg, Rgb bg, int quarters) {
  auto part = [quarters](std::uint8_t f, std::uint8_t b) {
    return static_cast<std::uint8_t>((f * quarters + b * (4 - quarters)) / 4);
  };
  return Rgb{part(fg.r, bg.r), part(fg.g, bg.g), part(fg.b, bg.b)};
}

// Characters that the grid holds but a window manager's title must not: controls become '?'.
std::string printableTitle(const std::string& title) {
  std::string out;
  for (char32_t ch : decodeUtf8(title)) appendUtf8(out, safeGlyph(ch));
  return out;
}

std::string latin1(const std::string& utf8) {
  std::string out;
  for (char32_t ch : decodeUtf8(utf8)) {
    out.push_back(ch >= 0x20 && ch <= 0xFF && !(ch >= 0x7F && ch < 0xA0) ? static_cast<char>(ch)
                                                                         : '?');
  }
  return out;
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

}  // namespace

struct X11Device::State {
  Display* display = nullptr;
  int screen = 0;
  Visual* visual = nullptr;
  Colormap colormap = 0;
  int depth = 0;
  ::Window window = 0;
  Pixmap pixmap = 0;
  int pixmapWidth = 0, pixmapHeight = 0;
  GC gc = nullptr;
  XftDraw* draw = nullptr;
  XftFont* font = nullptr;
  XftFont* bold = nullptr;
  int cellWidth = 8, cellHeight = 16;
  int cols = 0, rows = 0;
  Atom protocols = 0, deleteWindow = 0, netWmName = 0, netWmIcon = 0, utf8 = 0;
  std::map<std::uint32_t, XftColor> colors;
  CellGrid shown;  // what the pixmap holds
  std::optional<CellPos> cursor;
  std::vector<int> imaged;  // per cell of `shown`: 1 + the icon shown there, 0 for none
  std::string title;
  const IconImage* icon = nullptr;

  ~State() {
    if (display == nullptr) return;
    for (auto& entry : colors) XftColorFree(display, visual, colormap, &entry.second);
    if (draw != nullptr) XftDrawDestroy(draw);
    if (font != nullptr) XftFontClose(display, font);
    if (bold != nullptr) XftFontClose(display, bold);
    if (pixmap != 0) XFreePixmap(display, pixmap);
    if (gc != nullptr) XFreeGC(display, gc);
    if (window != 0) XDestroyWindow(display, window);
    XCloseDisplay(display);
    // The font library's configuration goes with the last window: a program leaves no
    // memory behind (the sanitizer builds check).
    FcFini();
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

  // A back buffer the size of the window: pictures are drawn there and copied, so that an
  // exposed window is repaired without asking the window system.
  void ensurePixmap(int width, int height) {
    if (pixmap != 0 && width == pixmapWidth && height == pixmapHeight) return;
    if (draw != nullptr) XftDrawDestroy(draw);
    if (pixmap != 0) XFreePixmap(display, pixmap);
    pixmap =
        XCreatePixmap(display, window, static_cast<unsigned>(std::max(width, 1)),
                      static_cast<unsigned>(std::max(height, 1)), static_cast<unsigned>(depth));
    pixmapWidth = width;
    pixmapHeight = height;
    draw = XftDrawCreate(display, pixmap, visual, colormap);
    shown = CellGrid();
  }

  void fill(Rgb rgb, int x, int y, int width, int height) {
    XftDrawRect(draw, color(rgb), x, y, static_cast<unsigned>(width),
                static_cast<unsigned>(height));
  }

  void drawCell(const Cell& cell, int col, int row, bool withCursor) {
    const int x = col * cellWidth, y = row * cellHeight;
    fill(cell.bg, x, y, cellWidth, cellHeight);
    const int line = std::max(1, cellHeight / 16);
    const std::vector<CellShape> shapes = cellShapes(cell.ch, cellWidth, cellHeight, line);
    if (!shapes.empty()) {
      for (const CellShape& s : shapes) {
        if (s.kind == CellShape::Kind::Rect) {
          fill(s.shade >= 4 ? cell.fg : mix(cell.fg, cell.bg, s.shade), x + s.x, y + s.y, s.width,
               s.height);
        } else {
          XPoint points[3] = {
              {static_cast<short>(x + s.x), static_cast<short>(y + s.y)},
              {static_cast<short>(x + s.x1), static_cast<short>(y + s.y1)},
              {static_cast<short>(x + s.x2), static_cast<short>(y + s.y2)},
          };
          XSetForeground(display, gc, color(cell.fg)->pixel);
          XFillPolygon(display, pixmap, gc, points, 3, Convex, CoordModeOrigin);
        }
      }
    } else if (cell.ch != U' ') {
      XftFont* face = (cell.attr & kBold) != 0 && bold != nullptr ? bold : font;
      FcChar32 ch = static_cast<FcChar32>(safeGlyph(cell.ch));
      if (!XftCharExists(display, face, ch)) ch = U'?';
      XftDrawString32(draw, color(cell.fg), face, x, y + font->ascent, &ch, 1);
    }
    if ((cell.attr & kUnderline) != 0) {
      fill(cell.fg, x, y + std::min(font->ascent + 1, cellHeight - line), cellWidth, line);
    }
    if (withCursor) fill(cell.fg, x, y + cellHeight - 2 * line, cellWidth, 2 * line);
  }

  // An icon's pixels over the cells where it still shows (`imaged` holds `mark` there), at a
  // whole multiple of its size where the cells have room, centred in them.
  void drawImage(const CellImage& cells, const std::vector<int>& marks, int gridCols, int mark) {
    const IconImage& picture = *cells.image;
    if (picture.cx == 0 || picture.cy == 0 ||
        picture.pixels.size() != std::size_t{picture.cx} * picture.cy)
      return;
    std::vector<XRectangle> clip;
    for (int r = 0; r < cells.rows; ++r) {
      for (int c = 0; c < cells.cols; ++c) {
        const int col = cells.col0 + c, row = cells.row0 + r;
        if (col < 0 || row < 0 || col >= gridCols) continue;
        const std::size_t at = static_cast<std::size_t>(row * gridCols + col);
        if (at >= marks.size() || marks[at] != mark) continue;
        clip.push_back(XRectangle{
            static_cast<short>(col * cellWidth), static_cast<short>(row * cellHeight),
            static_cast<unsigned short>(cellWidth), static_cast<unsigned short>(cellHeight)});
      }
    }
    if (clip.empty()) return;
    const int areaWidth = cells.cols * cellWidth, areaHeight = cells.rows * cellHeight;
    double scale = std::min(static_cast<double>(areaWidth) / picture.cx,
                            static_cast<double>(areaHeight) / picture.cy);
    if (scale >= 1) scale = static_cast<int>(scale);
    const int left =
        cells.col0 * cellWidth + (areaWidth - static_cast<int>(picture.cx * scale)) / 2;
    const int top =
        cells.row0 * cellHeight + (areaHeight - static_cast<int>(picture.cy * scale)) / 2;
    std::map<std::uint8_t, std::vector<XRectangle>> byColour;
    for (int y = 0; y < picture.cy; ++y) {
      const int y0 = top + static_cast<int>(y * scale),
                y1 = top + static_cast<int>((y + 1) * scale);
      for (int x = 0; x < picture.cx; ++x) {
        const std::uint8_t index =
            picture.pixels[static_cast<std::size_t>(y) * picture.cx + static_cast<std::size_t>(x)];
        if (index == IconImage::kTransparent || index >= picture.palette.size()) continue;
        const int x0 = left + static_cast<int>(x * scale),
                  x1 = left + static_cast<int>((x + 1) * scale);
        if (x1 <= x0 || y1 <= y0) continue;
        byColour[index].push_back(XRectangle{static_cast<short>(x0), static_cast<short>(y0),
                                             static_cast<unsigned short>(x1 - x0),
                                             static_cast<unsigned short>(y1 - y0)});
      }
    }
    XSetClipRectangles(display, gc, 0, 0, clip.data(), static_cast<int>(clip.size()), Unsorted);
    for (auto& [index, rects] : byColour) {
      XSetForeground(display, gc, color(rgbFromLong(picture.palette[index]))->pixel);
      XFillRectangles(display, pixmap, gc, rects.data(), static_cast<int>(rects.size()));
    }
    XSetClipMask(display, gc, None);
  }

  void copyToWindow() {
    XCopyArea(display, pixmap, window, gc, 0, 0, static_cast<unsigned>(pixmapWidth),
              static_cast<unsigned>(pixmapHeight), 0, 0);
  }
};

X11Device::X11Device(std::unique_ptr<State> state) : s_(std::move(state)) {}

X11Device::~X11Device() = default;

std::unique_ptr<X11Device> X11Device::open(const char* displayName, int cols, int rows,
                                           std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  auto s = std::make_unique<State>();
  std::string why;
  s->display = takeConnection(displayName, &why);
  if (s->display == nullptr) return fail(why);
  s->screen = XDefaultScreen(s->display);
  s->visual = XDefaultVisual(s->display, s->screen);
  s->colormap = XDefaultColormap(s->display, s->screen);
  s->depth = XDefaultDepth(s->display, s->screen);
  s->font = XftFontOpenName(s->display, s->screen, kFont);
  if (s->font == nullptr) return fail("the X display has no monospaced font");
  s->bold = XftFontOpenName(s->display, s->screen, kBoldFont);
  // A cell is the font's character: its advance (the average width of a monospaced font) and
  // its line height, so that a dialog unit is a quarter of the one and an eighth of the other.
  XGlyphInfo extents{};
  const FcChar32 zero = U'0';
  XftTextExtents32(s->display, s->font, &zero, 1, &extents);
  s->cellWidth = std::max<int>(extents.xOff, 1);
  s->cellHeight = std::max(s->font->ascent + s->font->descent, 1);
  const int screenCols = XDisplayWidth(s->display, s->screen) / s->cellWidth;
  const int screenRows = XDisplayHeight(s->display, s->screen) / s->cellHeight;
  s->cols = std::clamp(cols, 1, std::max(screenCols - 2, 1));
  s->rows = std::clamp(rows, 1, std::max(screenRows - 3, 1));

  XSetWindowAttributes attributes{};
  attributes.background_pixel = XBlackPixel(s->display, s->screen);
  attributes.bit_gravity = NorthWestGravity;
  attributes.event_mask =
      ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  s->window = XCreateWindow(
      s->display, XRootWindow(s->display, s->screen), 0, 0,
      static_cast<unsigned>(s->cols * s->cellWidth), static_cast<unsigned>(s->rows * s->cellHeight),
      0, s->depth, InputOutput, s->visual, CWBackPixel | CWBitGravity | CWEventMask, &attributes);
  s->gc = XCreateGC(s->display, s->window, 0, nullptr);

  // The window manager sizes the window in whole cells.
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PResizeInc | PBaseSize | PMinSize;
  hints->width_inc = s->cellWidth;
  hints->height_inc = s->cellHeight;
  hints->base_width = 0;
  hints->base_height = 0;
  hints->min_width = 20 * s->cellWidth;
  hints->min_height = 6 * s->cellHeight;
  XWMHints* wmHints = XAllocWMHints();
  wmHints->flags = InputHint | StateHint;
  wmHints->input = True;
  wmHints->initial_state = NormalState;
  XClassHint* classHint = XAllocClassHint();
  std::string name = program_invocation_short_name;
  std::string className = name;
  if (!className.empty() && className[0] >= 'a' && className[0] <= 'z') className[0] -= 32;
  classHint->res_name = name.data();
  classHint->res_class = className.data();
  XSetWMProperties(s->display, s->window, nullptr, nullptr, nullptr, 0, hints, wmHints, classHint);
  XFree(hints);
  XFree(wmHints);
  XFree(classHint);

  s->protocols = XInternAtom(s->display, "WM_PROTOCOLS", False);
  s->deleteWindow = XInternAtom(s->display, "WM_DELETE_WINDOW", False);
  s->netWmName = XInternAtom(s->display, "_NET_WM_NAME", False);
  s->netWmIcon = XInternAtom(s->display, "_NET_WM_ICON", False);
  s->utf8 = XInternAtom(s->display, "UTF8_STRING", False);
  XSetWMProtocols(s->display, s->window, &s->deleteWindow, 1);
  // The process is named too, so that a desktop (or a test) finds its window.
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(s->display, s->window, XInternAtom(s->display, "_NET_WM_PID", False), XA_CARDINAL,
                  32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapWindow(s->display, s->window);
  XFlush(s->display);
  return std::unique_ptr<X11Device>(new X11Device(std::move(s)));
}

CellPos X11Device::size() { return CellPos{s_->cols, s_->rows}; }

CellPos X11Device::cellPixels() const { return CellPos{s_->cellWidth, s_->cellHeight}; }

void X11Device::present(const CellGrid& grid, std::optional<CellPos> cursor) {
  State& s = *s_;
  const int width = s.cols * s.cellWidth, height = s.rows * s.cellHeight;
  s.ensurePixmap(width, height);
  const bool full = s.shown.cols() != grid.cols() || s.shown.rows() != grid.rows();
  if (full) {
    const Rgb margin = grid.cols() > 0 && grid.rows() > 0 ? grid.at(0, 0).bg : Rgb{};
    s.fill(margin, 0, 0, width, height);
    s.imaged.clear();
  }
  // The icons whose blocks are still on the screen are shown as their pixels: each such cell
  // gets what lay under the icon, and the icon over it.
  const std::size_t cells =
      static_cast<std::size_t>(grid.cols()) * static_cast<std::size_t>(grid.rows());
  std::vector<int> imaged(cells, 0);  // 1 + the image shown in the cell, 0 for none
  const std::vector<CellImage>& images = grid.images();
  for (std::size_t k = 0; k < images.size(); ++k) {
    const CellImage& image = images[k];
    for (int r = 0; r < image.rows; ++r) {
      for (int c = 0; c < image.cols; ++c) {
        const std::size_t i = static_cast<std::size_t>(r * image.cols + c);
        const int col = image.col0 + c, row = image.row0 + r;
        if (image.shown[i] == 0 || !grid.contains(col, row) ||
            grid.at(col, row) != image.drawn[i]) {
          continue;
        }
        imaged[static_cast<std::size_t>(row * grid.cols() + col)] = static_cast<int>(k) + 1;
      }
    }
  }
  if (s.imaged.size() != cells) s.imaged.assign(cells, 0);
  auto isCursor = [](const std::optional<CellPos>& c, int col, int row) {
    return c && c->col == col && c->row == row;
  };
  for (int row = 0; row < grid.rows(); ++row) {
    for (int col = 0; col < grid.cols(); ++col) {
      const std::size_t at = static_cast<std::size_t>(row * grid.cols() + col);
      const Cell& cell = grid.at(col, row);
      const bool cursorHere = isCursor(cursor, col, row);
      if (!full && s.shown.at(col, row) == cell && cursorHere == isCursor(s.cursor, col, row) &&
          imaged[at] == 0 && s.imaged[at] == 0) {
        continue;
      }
      if (imaged[at] != 0) {
        const CellImage& image = images[static_cast<std::size_t>(imaged[at] - 1)];
        const std::size_t i =
            static_cast<std::size_t>((row - image.row0) * image.cols + col - image.col0);
        s.drawCell(image.under[i], col, row, cursorHere);
      } else {
        s.drawCell(cell, col, row, cursorHere);
      }
    }
  }
  for (std::size_t k = 0; k < images.size(); ++k)
    s.drawImage(images[k], imaged, grid.cols(), static_cast<int>(k) + 1);
  s.imaged = std::move(imaged);
  s.shown = grid;
  s.cursor = cursor;
  s.copyToWindow();
  XFlush(s.display);
}

InputEvent X11Device::waitEvent() {
  State& s = *s_;
  for (;;) {
    XEvent event;
    XNextEvent(s.display, &event);
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0 && s.pixmap != 0) {
          s.copyToWindow();
          XFlush(s.display);
        }
        break;
      case ConfigureNotify: {
        const int cols = std::max(event.xconfigure.width / s.cellWidth, 1);
        const int rows = std::max(event.xconfigure.height / s.cellHeight, 1);
        if (cols != s.cols || rows != s.rows) {
          s.cols = cols;
          s.rows = rows;
          InputEvent e;
          e.kind = InputEvent::Kind::Resize;
          return e;
        }
        break;
      }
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
        const int col = std::clamp(event.xbutton.x / s.cellWidth, 0, s.cols - 1);
        const int row = std::clamp(event.xbutton.y / s.cellHeight, 0, s.rows - 1);
        return mouseEvent(col, row, button, press);
      }
      case ClientMessage:
        if (event.xclient.message_type == s.protocols && event.xclient.format == 32 &&
            static_cast<Atom>(event.xclient.data.l[0]) == s.deleteWindow) {
          // The window manager's close: what Alt+F4 asks of the active window.
          return keyEvent(Key::F4, false, false, true);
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

void X11Device::setLook(const std::string& title, const IconImage* icon) {
  State& s = *s_;
  const std::string shown = printableTitle(title);
  if (shown != s.title) {
    s.title = shown;
    const std::string plain = latin1(shown);
    XChangeProperty(s.display, s.window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
    XChangeProperty(s.display, s.window, s.netWmName, s.utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(shown.data()),
                    static_cast<int>(shown.size()));
  }
  if (icon != s.icon) {
    s.icon = icon;
    if (icon == nullptr || icon->cx == 0 || icon->cy == 0) {
      XDeleteProperty(s.display, s.window, s.netWmIcon);
    } else {
      // Width, height, then ARGB pixels row by row; format 32 properties are passed as longs.
      std::vector<unsigned long> data;
      data.push_back(icon->cx);
      data.push_back(icon->cy);
      for (std::uint8_t index : icon->pixels) {
        const bool opaque = index != IconImage::kTransparent && index < icon->palette.size();
        data.push_back(opaque ? 0xFF000000UL | icon->palette[index] : 0UL);
      }
      XChangeProperty(s.display, s.window, s.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
    }
  }
  XFlush(s.display);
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
    // Room for the main dialog beside a column of the desktop's lines.
    return X11Device::open(nullptr, 112, 26, &gLastError);
  };
}

void installX11Device() { setDeviceFactory(x11DeviceFactory()); }

std::string x11DeviceError() { return gLastError; }

}  // namespace volsum::pm::x11
