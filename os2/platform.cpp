#include "os2/platform.h"

#include <utility>

namespace volsum::os2 {

void installPlatform(const Platform& platform) {
  pm::setDeviceFactory(platform.device);
  pm::setProgramResources(platform.resources);
  doscalls::setBeepSink(platform.beep);
  setRefreshObserver(platform.afterRefresh);
  doscalls::setCallsMachine(platform.machine);
}

std::function<std::unique_ptr<pm::Device>()> deviceOnce(std::unique_ptr<pm::Device> device) {
  // std::function copies what it holds: the device is shared by the copies, taken once.
  auto held = std::make_shared<std::unique_ptr<pm::Device>>(std::move(device));
  return [held]() { return std::move(*held); };
}

}  // namespace volsum::os2
