/*
 * Picks the device for a new window system: one set for the next start comes first, then the
 * factory's, then a memory device.
 */
#include "platform/pm/device.h"

#include "platform/pm/memory_device.h"
#include "platform/pm/system.h"

namespace volsum::pm {
namespace {

std::unique_ptr<Device>& nextDevice() {
  static std::unique_ptr<Device> device;
  return device;
}

std::function<std::unique_ptr<Device>()>& factory() {
  static std::function<std::unique_ptr<Device>()> f;
  return f;
}

}  // namespace

void setNextDevice(std::unique_ptr<Device> device) { nextDevice() = std::move(device); }

void setDeviceFactory(std::function<std::unique_ptr<Device>()> f) { factory() = std::move(f); }

std::unique_ptr<Device> takeDevice() {
  // Moving out leaves the stored pointer null, so a device set this way serves one start only.
  if (nextDevice() != nullptr) return std::move(nextDevice());
  if (factory()) return factory()();
  return std::make_unique<MemoryDevice>(80, 25);
}

void ringBell(unsigned frequency, unsigned duration) {
  if (System* s = currentSystem()) s->device().beep(frequency, duration);
}

}  // namespace volsum::pm
