#include "platform/pm/x11/device_choice.h"

#include <string_view>

#include "platform/pm/terminal_device.h"
#include "platform/pm/x11/x11_device.h"

namespace volsum::pm::x11 {

std::optional<DevicePlan> planDevice(const char* setting, const char* display, std::string* error) {
  const std::string_view value = setting != nullptr ? setting : "";
  if (value == "terminal") return DevicePlan::Terminal;
  if (value == "x11") return DevicePlan::XThenTerminal;
  if (value.empty()) {
    const bool haveDisplay = display != nullptr && *display != '\0';
    return haveDisplay ? DevicePlan::XThenTerminal : DevicePlan::Terminal;
  }
  // The value itself is not shown: it is outside text on its way to a terminal.
  if (error != nullptr) *error = "VOLSUM_DEVICE must be terminal or x11";
  return std::nullopt;
}

DeviceKind probeDevice(DevicePlan plan, std::string* fallback) {
  if (fallback != nullptr) fallback->clear();
  if (plan == DevicePlan::Terminal) return DeviceKind::Terminal;
  return connectDisplay(nullptr, fallback) ? DeviceKind::X11 : DeviceKind::Terminal;
}

std::function<std::unique_ptr<Device>()> deviceFactory(DeviceKind kind) {
  return kind == DeviceKind::X11 ? x11DeviceFactory() : terminalDeviceFactory();
}

void installDevice(DeviceKind kind) { setDeviceFactory(deviceFactory(kind)); }

std::string deviceError(DeviceKind kind) {
  return kind == DeviceKind::X11 ? x11DeviceError() : terminalDeviceError();
}

}  // namespace volsum::pm::x11
