#include "platform/pm/window_system/device.h"

#include "platform/pm/window_system/system.h"

namespace volsum::pm {
namespace {

// The device of a window system that nobody gave one: a screen of 80 x 25 cells that shows
// nothing and whose input has ended.
class SilentDevice : public Device, public CellScreen {
 public:
  CellScreen* cellScreen() override { return this; }
  CellPos size() override { return CellPos{80, 25}; }
  void present(const CellGrid&, std::optional<CellPos>) override {}
  InputEvent waitEvent(int) override {
    InputEvent e;
    e.kind = InputEvent::Kind::End;
    return e;
  }
  void beep(unsigned, unsigned) override {}
};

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
  if (nextDevice() != nullptr) return std::move(nextDevice());
  if (factory()) return factory()();
  return std::make_unique<SilentDevice>();
}

void ringBell(unsigned frequency, unsigned duration) {
  if (System* s = currentSystem()) s->device().beep(frequency, duration);
}

}  // namespace volsum::pm
