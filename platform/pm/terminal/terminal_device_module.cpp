#include "platform/pm/terminal/terminal_device_module.h"

#include <utility>

#include "platform/pm/terminal/terminal_device.h"

namespace volsum::pm {
namespace {

const TerminalHost* gHost = nullptr;

}  // namespace

// The program's calls that the device's code makes, as the module has them: through the host
// the entry point was given (the device runs only after it).
void setDeviceFactory(std::function<std::unique_ptr<Device>()> factory) {
  gHost->setDeviceFactory(std::move(factory));
}
void setTerminalDeviceOpen(bool open) { gHost->setTerminalDeviceOpen(open); }
std::string terminalRefusal(TerminalRefusal why) { return gHost->terminalRefusal(why); }

}  // namespace volsum::pm

extern "C" __attribute__((visibility("default"))) const volsum::pm::TerminalModule*
volsum_terminal_module(const volsum::pm::TerminalHost* host) {
  namespace pm = volsum::pm;
  pm::gHost = host;
  static const pm::TerminalModule module = {pm::kTerminalModuleVersion, &pm::terminalDeviceFactory,
                                            &pm::terminalDeviceError};
  return &module;
}
