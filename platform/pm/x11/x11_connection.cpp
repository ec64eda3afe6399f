#include "platform/pm/x11/x11_connection.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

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

// Errors of requests that may meet a window the window manager has just taken away (focus on
// an unmapped window) are no reason to end the program.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

Display* takeConnection(const char* displayName, std::string* why) {
  Display* display = nullptr;
  if (gHeld.display != nullptr && gHeld.key == connectionKey(displayName)) {
    display = gHeld.display;
    gHeld.display = nullptr;
  } else {
    display = openConnection(displayName, why);
  }
  if (display != nullptr) XSetErrorHandler(ignoreError);
  return display;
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

Connection::Connection(Display* d)
    : display(d),
      screen(XDefaultScreen(d)),
      visual(XDefaultVisual(d, screen)),
      colormap(XDefaultColormap(d, screen)),
      depth(XDefaultDepth(d, screen)),
      root(XRootWindow(d, screen)) {}

Connection::~Connection() {
  if (gc != nullptr) XFreeGC(display, gc);
  XCloseDisplay(display);
  // The font library's configuration goes with the last window: a program leaves no memory
  // behind (the sanitizer builds check).
  FcFini();
}

void Connection::createGc() { gc = XCreateGC(display, root, 0, nullptr); }

}  // namespace volsum::pm::x11
