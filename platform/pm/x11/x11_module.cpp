#include "platform/pm/x11/x11_module.h"

#include <utility>

#include "platform/pm/x11/x11_device.h"

namespace volsum::pm {
namespace {

const x11::X11Host* gHost = nullptr;

}  // namespace

// The window system's calls that the device's code makes, as the module has them: through the
// host the entry point was given (the device runs only after it).
void setDeviceFactory(std::function<std::unique_ptr<Device>()> factory) {
  gHost->setDeviceFactory(std::move(factory));
}
std::u32string decodeUtf8(std::string_view text) { return gHost->decodeUtf8(text); }
char32_t safeGlyph(char32_t ch) { return gHost->safeGlyph(ch); }
PixelRect PixelRect::intersect(const PixelRect& o) const { return gHost->intersect(*this, o); }

}  // namespace volsum::pm

extern "C" __attribute__((visibility("default"))) const volsum::pm::x11::X11Module*
volsum_x11_module(const volsum::pm::x11::X11Host* host) {
  namespace x11 = volsum::pm::x11;
  volsum::pm::gHost = host;
  static const x11::X11Module module = {x11::kX11ModuleVersion, &x11::connectDisplay,
                                        &x11::x11DeviceFactory, &x11::x11DeviceError};
  return &module;
}
