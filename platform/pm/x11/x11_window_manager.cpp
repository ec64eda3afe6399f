/*
 * Writes a frame's state as X properties for the window manager, and sends it requests as client
 * messages to the root window. internAtoms has to run first, as the other methods that name a
 * property or message use the atoms it stores. A new window gets its lasting properties from
 * setFixedProperties; setProperties then compares each wanted placement with the one kept in
 * f.look and sends just the groups that differ. In the other direction, running reads a root
 * property and isCloseRequest recognises an incoming message.
 */
#include "platform/pm/x11/x11_window_manager.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace volsum::pm::x11 {
namespace {

// Gives one byte for each code point, for the old title property that holds Latin-1 only. Control
// characters (below 0x20, and 0x7F to 0x9F) and everything above 0xFF become '?': U+00E9 turns
// into the byte 0xE9, U+0439 into '?'.
std::string latin1(const std::string& utf8) {
  std::string out;
  for (char32_t ch : decodeUtf8(utf8)) {
    out.push_back(ch >= 0x20 && ch <= 0xFF && !(ch >= 0x7F && ch < 0xA0) ? static_cast<char>(ch)
                                                                         : '?');
  }
  return out;
}

}  // namespace

void WindowManager::internAtoms() {
  // False for only_if_exists makes the server create an atom it does not know yet, so a name that
  // no other client has used still gets a valid atom.
  auto atom = [&](const char* name) { return XInternAtom(x_.display, name, False); };
  protocols_ = atom("WM_PROTOCOLS");
  deleteWindow_ = atom("WM_DELETE_WINDOW");
  netWmName_ = atom("_NET_WM_NAME");
  netWmIcon_ = atom("_NET_WM_ICON");
  utf8_ = atom("UTF8_STRING");
  wmState_ = atom("WM_STATE");
  netWmState_ = atom("_NET_WM_STATE");
  netWmStateModal_ = atom("_NET_WM_STATE_MODAL");
  netWmType_ = atom("_NET_WM_WINDOW_TYPE");
  netWmTypeDialog_ = atom("_NET_WM_WINDOW_TYPE_DIALOG");
  netWmTypeNormal_ = atom("_NET_WM_WINDOW_TYPE_NORMAL");
  netWmTypePopup_ = atom("_NET_WM_WINDOW_TYPE_POPUP_MENU");
  netWmPid_ = atom("_NET_WM_PID");
  motifHints_ = atom("_MOTIF_WM_HINTS");
  netActiveWindow_ = atom("_NET_ACTIVE_WINDOW");
  netSupportingCheck_ = atom("_NET_SUPPORTING_WM_CHECK");
  netMoveResize_ = atom("_NET_WM_MOVERESIZE");
}

bool WindowManager::running() const {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // An absent property, or one of another type, also returns Success but with no items, so the
  // count decides. The result is worked out before the data is freed.
  const bool found =
      XGetWindowProperty(x_.display, x_.root, netSupportingCheck_, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

// The names and size hints passed as null are left to setProperties, which knows the placement.
void WindowManager::setFixedProperties(::Window window) const {
  XClassHint* classHint = XAllocClassHint();
  // Both strings must live until XSetWMProperties has returned: the class hint only points into
  // them, and XFree releases the structure, not the text.
  std::string name = program_invocation_short_name;
  std::string className = name;
  // The class is the program's name with an ASCII capital, so "volsum" gets the class "Volsum". A
  // name that starts with anything but a to z stays as it is.
  if (!className.empty() && className[0] >= 'a' && className[0] <= 'z') className[0] -= 32;
  classHint->res_name = name.data();
  classHint->res_class = className.data();
  XWMHints* wmHints = XAllocWMHints();
  wmHints->flags = InputHint | StateHint;
  wmHints->input = True;
  wmHints->initial_state = NormalState;
  XSetWMProperties(x_.display, window, nullptr, nullptr, nullptr, 0, nullptr, wmHints, classHint);
  XFree(wmHints);
  XFree(classHint);
  // XSetWMProtocols takes a pointer to non-const atoms, which the member cannot give inside a
  // const method.
  Atom deleteWindow = deleteWindow_;
  XSetWMProtocols(x_.display, window, &deleteWindow, 1);
  // The process is named too, so that a desktop (or a test) finds its windows.
  const unsigned long pid = static_cast<unsigned long>(getpid());
  // Format 32 means an array of C longs to Xlib, even where a long has 64 bits; a pid_t passed
  // here directly would be read past its end.
  XChangeProperty(x_.display, window, netWmPid_, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
}

void WindowManager::setProperties(FrameWindow& f, const FramePlacement& p, ::Window owner) const {
  Display* display = x_.display;
  // Read before f.placed is set at the end; while it is true every group below is written,
  // whatever f.look holds.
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
    // Equal minimum and maximum sizes are how a window manager learns that a window cannot be
    // resized. The hints go out before the resize below, so that a change from 300x200 to 320x240
    // is not held to the old limits.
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
    // The title goes out twice: as Latin-1 in WM_NAME for window managers that know only that, and
    // as the unchanged UTF-8 in _NET_WM_NAME.
    const std::string plain = latin1(p.title);
    XChangeProperty(display, f.window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
    XChangeProperty(display, f.window, netWmName_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(p.title.data()),
                    static_cast<int>(p.title.size()));
  }
  // The lists are compared by pointer, not by pixels: an image changed in place would not be sent
  // again.
  if (first || p.icons != f.look.icons) setIcons(f, p.icons);
  if (first || p.owner != f.look.owner || p.modal != f.look.modal) {
    if (owner != 0) XSetTransientForHint(display, f.window, owner);
    // A popup keeps its popup type even when it has an owner; the owner only decides between
    // dialog and normal.
    const Atom type = p.popup        ? netWmTypePopup_
                      : p.owner != 0 ? netWmTypeDialog_
                                     : netWmTypeNormal_;
    XChangeProperty(display, f.window, netWmType_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    if (p.modal) {
      XChangeProperty(display, f.window, netWmState_, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&netWmStateModal_), 1);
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
    // The fields are flags, functions, decorations, input mode and status; the flags say that only
    // the second and third count. A fixed frame without minimise has functions 4 + 32 = 36 and
    // decorations 2 + 8 + 16 = 26; with both minimise and resizing they are 62 and 126.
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
    XChangeProperty(display, f.window, motifHints_, motifHints_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
  }
  // Comes last, because every comparison above needs the previous placement.
  f.look = p;
  f.placed = true;
}

void WindowManager::setIcons(const FrameWindow& f,
                             const std::vector<const IconImage*>& icons) const {
  // Width, height, then ARGB pixels row by row, for every size; format 32 properties are
  // passed as longs.
  std::vector<unsigned long> data;
  for (const IconImage* icon : icons) {
    // A reader finds the next image by skipping width times height values, so an image whose pixel
    // count does not match would garble all that follow. The product is taken in size_t to keep it
    // from overflowing a narrower type.
    if (icon == nullptr || icon->cx == 0 || icon->cy == 0 ||
        icon->pixels.size() != std::size_t{icon->cx} * icon->cy)
      continue;
    data.push_back(icon->cx);
    data.push_back(icon->cy);
    for (std::uint8_t index : icon->pixels) {
      // An index beyond the palette is drawn transparent like kTransparent itself, and is never
      // used for the lookup. A palette colour 0x112233 becomes 0xFF112233, fully opaque.
      const bool opaque = index != IconImage::kTransparent && index < icon->palette.size();
      data.push_back(opaque ? 0xFF000000UL | icon->palette[index] : 0UL);
    }
  }
  // With no usable image the property is removed, or the window would keep the icon set before.
  if (data.empty()) {
    XDeleteProperty(x_.display, f.window, netWmIcon_);
    return;
  }
  XChangeProperty(x_.display, f.window, netWmIcon_, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}

void WindowManager::requestMove(const FrameWindow& f) const {
  // A keyboard move, as the window manager's own menu starts it (_NET_WM_MOVERESIZE_MOVE_KEYBOARD).
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = f.window;
  e.xclient.message_type = netMoveResize_;
  e.xclient.format = 32;
  e.xclient.data.l[0] = f.look.x;
  e.xclient.data.l[1] = f.look.y;
  e.xclient.data.l[2] = 10;
  e.xclient.data.l[3] = 0;
  e.xclient.data.l[4] = 1;
  // Sent to the root window with the substructure masks, since that is where a window manager
  // listens; the frame meant is named in the message itself.
  XSendEvent(x_.display, x_.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

void WindowManager::requestActivation(const FrameWindow& f) const {
  // Asked of the window manager, as a pager would: it may have the window still unmapped.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = f.window;
  e.xclient.message_type = netActiveWindow_;
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_.display, x_.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

bool WindowManager::isCloseRequest(const XClientMessageEvent& message) const {
  // WM_PROTOCOLS messages carry different protocols, and the first long tells which one. The
  // format is checked first because data.l has meaning only for 32-bit items.
  return message.message_type == protocols_ && message.format == 32 &&
         static_cast<Atom>(message.data.l[0]) == deleteWindow_;
}

}  // namespace volsum::pm::x11
