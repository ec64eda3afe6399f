#pragma once
// The X device as a module of its own (a shared object beside the programs), loaded only when
// a display is to be used: a program that lists to a pipe or shows its dialog on the terminal
// then loads no X, font or image library at all. The module's one entry point gives the
// program the functions of x11_device.h and takes, in return, the few calls of the program's
// window system that the device makes (X11Host): the module imports no name of the program,
// and the program exports none.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pm/window_system/canvas.h"
#include "platform/pm/window_system/device.h"

namespace volsum::pm::x11 {

/// What the program lends the module: the window system's device factory (state that must be
/// the program's own) and its text and rectangle helpers (cell_grid.h, canvas.h), so that
/// glyphs and clips come out as the window system makes them. The module's calls of these
/// names go here (x11_module.cpp).
struct X11Host {
  void (*setDeviceFactory)(std::function<std::unique_ptr<Device>()> factory);
  std::u32string (*decodeUtf8)(std::string_view text);
  char32_t (*safeGlyph)(char32_t ch);
  PixelRect (*intersect)(const PixelRect& a, const PixelRect& b);
};

/// What the module offers, in the form of this build (program and module come from one build;
/// `version` guards against a module of another).
struct X11Module {
  int version;
  bool (*connectDisplay)(const char* displayName, std::string* why);
  std::function<std::unique_ptr<Device>()> (*x11DeviceFactory)();
  std::string (*x11DeviceError)();
};

inline constexpr int kX11ModuleVersion = 3;

}  // namespace volsum::pm::x11

/// The module's entry point, looked up by this name: keeps `host` (which outlives the module)
/// for the module's calls of the program and gives the module's functions. The only name the
/// module exports.
extern "C" const volsum::pm::x11::X11Module* volsum_x11_module(
    const volsum::pm::x11::X11Host* host);
inline constexpr const char* kX11ModuleEntry = "volsum_x11_module";
