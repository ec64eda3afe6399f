#pragma once
// The terminal device as a module of its own (a shared object beside the programs, as the X
// device is), loaded only when the dialog takes the terminal: a program that lists to a pipe
// then loads no curses library. The module's one entry point gives the program the functions
// of terminal_device.h and takes, in return, the few calls of the program that the device
// makes (TerminalHost): the module imports no name of the program, and the program exports
// none.

#include <functional>
#include <memory>
#include <string>

#include "platform/pm/terminal_check/terminal_device_usable.h"
#include "platform/pm/window_system/device.h"

namespace volsum::pm {

/// What the program lends the module: the state that must be the program's own (the window
/// system's device factory, the flag that a terminal device holds the terminal) and the words
/// of the terminal's refusals, which the program shares with its own check (TerminalDevice::
/// usable()). The module's calls of these names go here (terminal_device_module.cpp).
struct TerminalHost {
  void (*setDeviceFactory)(std::function<std::unique_ptr<Device>()> factory);
  void (*setTerminalDeviceOpen)(bool open);
  std::string (*terminalRefusal)(TerminalRefusal why);
};

/// What the module offers, in the form of this build (program and module come from one build;
/// `version` guards against a module of another).
struct TerminalModule {
  int version;
  std::function<std::unique_ptr<Device>()> (*terminalDeviceFactory)();
  std::string (*terminalDeviceError)();
};

inline constexpr int kTerminalModuleVersion = 2;

}  // namespace volsum::pm

/// The module's entry point, looked up by this name: keeps `host` (which outlives the module)
/// for the module's calls of the program and gives the module's functions. The only name the
/// module exports.
extern "C" const volsum::pm::TerminalModule* volsum_terminal_module(
    const volsum::pm::TerminalHost* host);
inline constexpr const char* kTerminalModuleEntry = "volsum_terminal_module";
