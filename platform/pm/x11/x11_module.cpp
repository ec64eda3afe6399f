/*
 * Offers the X device's functions as one static table, returned by address from an entry point
 * with C linkage.
 */
#include "platform/pm/x11/x11_module.h"

#include "platform/pm/x11/x11_device.h"

extern "C" const volsum::pm::x11::X11Module* volsum_x11_module() {
  namespace x11 = volsum::pm::x11;
  static const x11::X11Module module = {x11::kX11ModuleVersion, &x11::connectDisplay,
                                        &x11::x11DeviceFactory, &x11::x11DeviceError};
  return &module;
}
