#include "platform/pm/x11/device_choice.h"

#include <string_view>

#include "platform/pm/terminal_device.h"

#ifdef VOLSUM_X11_LINKED
#include "platform/pm/x11/x11_device.h"
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "platform/pm/x11/x11_module.h"
#endif

namespace volsum::pm::x11 {
namespace {

#ifdef VOLSUM_X11_LINKED
// A static program carries the X device itself.
bool connect(std::string* why) { return connectDisplay(nullptr, why); }
std::function<std::unique_ptr<Device>()> x11Factory() { return x11DeviceFactory(); }
std::string x11Error() { return x11DeviceError(); }
#else
const X11Module* gModule = nullptr;
std::string gLoadError;  // why the module did not load, when it was needed

// A text from outside (a path, the loader's message) made fit for a terminal.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return out;
}

// The module lies at a fixed place relative to the program's own file (bin/ and
// lib/<arch>/volsum/ under one prefix, in the build folder as where the package installs it):
// nothing in the environment chooses the code the program runs.
std::string modulePath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<std::size_t>(n));
  path.erase(path.rfind('/') + 1);
  return path + VOLSUM_X11_MODULE_FROM_BIN;
}

// Loads the X device once, when a display is to be used; false with the reason in `why`.
bool loadModule(std::string* why) {
  if (gModule != nullptr) return true;
  std::string reason;
  const std::string path = modulePath();
  void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = path.empty() ? nullptr : dlerror();
    reason = "the X device cannot be loaded: " +
             shown(message != nullptr ? message : "no /proc/self/exe to find it by");
  } else {
    using Entry = const X11Module* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kX11ModuleEntry));
    const X11Module* module = entry != nullptr ? entry() : nullptr;
    if (module != nullptr && module->version == kX11ModuleVersion) {
      gModule = module;  // kept loaded for the rest of the process
      return true;
    }
    dlclose(handle);
    reason = "the X device " + shown(path) + " is of another build";
  }
  gLoadError = reason;
  if (why != nullptr) *why = reason;
  return false;
}

bool connect(std::string* why) { return loadModule(why) && gModule->connectDisplay(nullptr, why); }
std::function<std::unique_ptr<Device>()> x11Factory() {
  if (loadModule(nullptr)) return gModule->x11DeviceFactory();
  // WinInitialize then fails, and deviceError() says why.
  return []() -> std::unique_ptr<Device> { return nullptr; };
}
std::string x11Error() { return gModule != nullptr ? gModule->x11DeviceError() : gLoadError; }
#endif

}  // namespace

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
  // The X device is loaded only here, when a display is to be used.
  return connect(fallback) ? DeviceKind::X11 : DeviceKind::Terminal;
}

std::function<std::unique_ptr<Device>()> deviceFactory(DeviceKind kind) {
  return kind == DeviceKind::X11 ? x11Factory() : terminalDeviceFactory();
}

void installDevice(DeviceKind kind) { setDeviceFactory(deviceFactory(kind)); }

std::string deviceError(DeviceKind kind) {
  return kind == DeviceKind::X11 ? x11Error() : terminalDeviceError();
}

}  // namespace volsum::pm::x11
