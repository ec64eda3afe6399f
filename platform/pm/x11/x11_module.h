#pragma once
// The X device as a module of its own (a shared object beside the programs), loaded only when
// a display is to be used: a program that lists to a pipe or shows its dialog on the terminal
// then loads no X, font or image library at all. The module's one entry point gives the
// program the functions of x11_device.h; the module uses the program's own window system
// (the program exports its volsum symbols for it).

#include <functional>
#include <memory>
#include <string>

#include "platform/pm/device.h"

namespace volsum::pm::x11 {

/// What the module offers, in the form of this build (program and module come from one build;
/// `version` guards against a module of another).
struct X11Module {
  int version;
  bool (*connectDisplay)(const char* displayName, std::string* why);
  std::function<std::unique_ptr<Device>()> (*x11DeviceFactory)();
  std::string (*x11DeviceError)();
};

inline constexpr int kX11ModuleVersion = 2;

}  // namespace volsum::pm::x11

/// The module's entry point, looked up by this name.
extern "C" const volsum::pm::x11::X11Module* volsum_x11_module();
inline constexpr const char* kX11ModuleEntry = "volsum_x11_module";
