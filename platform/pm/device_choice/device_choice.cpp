#include "platform/pm/device_choice/device_choice.h"

#include <string_view>

#include "platform/pm/terminal/terminal_device.h"

#ifdef VOLSUM_DEVICES_LINKED
#include "platform/pm/x11/x11_device.h"
#else
#include <unistd.h>

#include <climits>

#include "platform/codepage/clean_text.h"
#include "platform/libraries/late_library.h"
#include "platform/pm/terminal/terminal_device_module.h"
#include "platform/pm/terminal_check/terminal_device_usable.h"
#include "platform/pm/window_system/cell_grid.h"
#include "platform/pm/x11/x11_module.h"
#endif

namespace volsum::pm::choice {
namespace {

#ifdef VOLSUM_DEVICES_LINKED
// A static program carries both devices itself.
bool connect(std::string* why) { return x11::connectDisplay(nullptr, why); }
std::function<std::unique_ptr<Device>()> x11Factory() { return x11::x11DeviceFactory(); }
std::string x11Error() { return x11::x11DeviceError(); }
std::function<std::unique_ptr<Device>()> terminalFactory() { return terminalDeviceFactory(); }
std::string terminalError() { return terminalDeviceError(); }
#else
using x11::kX11ModuleVersion;
using x11::X11Host;
using x11::X11Module;

// A text from outside (a path, the loader's message) is made fit for a terminal.
using codepage::cleanSystemText;

// A device module: at a fixed place relative to the program's own file (bin/ and
// lib/<arch>/volsum/ under one prefix, in the build folder as where the package installs it),
// so that nothing in the environment chooses the code the program runs; loaded once, when the
// device is to be used, and kept loaded for the rest of the process.
template <typename Module, typename Host>
class DeviceModule {
 public:
  DeviceModule(const char* name, const char* fromBin, const char* entry, int version,
               const Host* host)
      : name_(name), fromBin_(fromBin), entry_(entry), version_(version), host_(host) {}

  // The module's functions; null with the reason in `why` (and in error()) when it cannot load.
  const Module* load(std::string* why) {
    if (module_ != nullptr) return module_;
    std::string reason;
    const std::string path = modulePath();
    void* handle = path.empty() ? nullptr : libraries::openLibrary(path.c_str());
    if (handle == nullptr) {
      reason = std::string(name_) + " cannot be loaded: " +
               cleanSystemText(path.empty() ? "no /proc/self/exe to find it by"
                                            : libraries::openError());
    } else {
      using Entry = const Module* (*)(const Host*);
      Entry entry = nullptr;
      libraries::findCall(handle, entry_, entry);
      const Module* module = entry != nullptr ? entry(host_) : nullptr;
      if (module != nullptr && module->version == version_) {
        module_ = module;
        return module_;
      }
      libraries::closeLibrary(handle);
      reason = std::string(name_) + " " + cleanSystemText(path) + " is of another build";
    }
    error_ = reason;
    if (why != nullptr) *why = reason;
    return nullptr;
  }
  const Module* loaded() const { return module_; }
  const std::string& error() const { return error_; }

 private:
  std::string modulePath() const {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, static_cast<std::size_t>(n));
    path.erase(path.rfind('/') + 1);
    return path + fromBin_;
  }

  const char* name_;
  const char* fromBin_;
  const char* entry_;
  int version_;
  const Host* host_;  // the program's calls the module makes
  const Module* module_ = nullptr;
  std::string error_;  // why the module did not load, when it was needed
};

// What the program lends each module (x11_module.h, terminal_device_module.h): the modules
// import no name of the program, so the program exports none.
const X11Host kX11Host = {&setDeviceFactory, &decodeUtf8, &safeGlyph,
                          [](const PixelRect& a, const PixelRect& b) { return a.intersect(b); }};
const TerminalHost kTerminalHost = {&setDeviceFactory, &setTerminalDeviceOpen, &terminalRefusal};

DeviceModule<X11Module, X11Host>& x11Module() {
  static DeviceModule<X11Module, X11Host> module("the X device", VOLSUM_X11_MODULE_FROM_BIN,
                                                 kX11ModuleEntry, kX11ModuleVersion, &kX11Host);
  return module;
}
DeviceModule<TerminalModule, TerminalHost>& terminalModule() {
  static DeviceModule<TerminalModule, TerminalHost> module(
      "the terminal device", VOLSUM_TERMINAL_MODULE_FROM_BIN, kTerminalModuleEntry,
      kTerminalModuleVersion, &kTerminalHost);
  return module;
}

// A device whose module did not load opens none: WinInitialize then fails, and deviceError()
// says why.
std::function<std::unique_ptr<Device>()> noDevice() {
  return []() -> std::unique_ptr<Device> { return nullptr; };
}

bool connect(std::string* why) {
  const X11Module* module = x11Module().load(why);
  return module != nullptr && module->connectDisplay(nullptr, why);
}
std::function<std::unique_ptr<Device>()> x11Factory() {
  const X11Module* module = x11Module().load(nullptr);
  return module != nullptr ? module->x11DeviceFactory() : noDevice();
}
std::string x11Error() {
  const X11Module* module = x11Module().loaded();
  return module != nullptr ? module->x11DeviceError() : x11Module().error();
}
// The terminal device is loaded only when its factory is asked for, that is when the dialog
// is about to take the terminal.
std::function<std::unique_ptr<Device>()> terminalFactory() {
  const TerminalModule* module = terminalModule().load(nullptr);
  return module != nullptr ? module->terminalDeviceFactory() : noDevice();
}
std::string terminalError() {
  const TerminalModule* module = terminalModule().loaded();
  return module != nullptr ? module->terminalDeviceError() : terminalModule().error();
}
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
  return kind == DeviceKind::X11 ? x11Factory() : terminalFactory();
}

void installDevice(DeviceKind kind) { setDeviceFactory(deviceFactory(kind)); }

std::string deviceError(DeviceKind kind) {
  return kind == DeviceKind::X11 ? x11Error() : terminalError();
}

}  // namespace volsum::pm::choice
