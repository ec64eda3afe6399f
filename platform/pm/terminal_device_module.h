#pragma once
// The terminal device as a module of its own (a shared object beside the programs, as the X
// device is), loaded only when the dialog takes the terminal: a program that lists to a pipe
// then loads no curses library. The module's one entry point gives the program the functions
// of terminal_device.h; the module uses the program's own window system and
// terminal_device_usable.h (the program exports its volsum symbols for it).

#include <functional>
#include <memory>
#include <string>

#include "platform/pm/device.h"

namespace volsum::pm {

/// What the module offers, in the form of this build (program and module come from one build;
/// `version` guards against a module of another).
struct TerminalModule {
  int version;
  std::function<std::unique_ptr<Device>()> (*terminalDeviceFactory)();
  std::string (*terminalDeviceError)();
};

inline constexpr int kTerminalModuleVersion = 1;

}  // namespace volsum::pm

/// The module's entry point, looked up by this name.
extern "C" const volsum::pm::TerminalModule* volsum_terminal_module();
inline constexpr const char* kTerminalModuleEntry = "volsum_terminal_module";
