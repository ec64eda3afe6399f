/*
 * Lends the program the terminal device's factory and error text through one constant table that
 * carries the module's version.
 */
#include "platform/pm/terminal_device_module.h"

#include "platform/pm/terminal_device.h"

extern "C" const volsum::pm::TerminalModule* volsum_terminal_module() {
  namespace pm = volsum::pm;
  static const pm::TerminalModule module = {pm::kTerminalModuleVersion, &pm::terminalDeviceFactory,
                                            &pm::terminalDeviceError};
  return &module;
}
