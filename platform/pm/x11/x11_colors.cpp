/*
 * Turns RGB values into Xft colours, allocating each value once and keeping it in a map until the
 * destructor frees them all. Map entries do not move, so pointers from color() stay valid as more
 * colours are added.
 */
#include "platform/pm/x11/x11_colors.h"

namespace volsum::pm::x11 {
namespace {

std::uint32_t packed(Rgb c) {
  return (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
}

}  // namespace

Colors::~Colors() {
  for (auto& entry : colors_) XftColorFree(x_.display, x_.visual, x_.colormap, &entry.second);
}

XftColor* Colors::color(Rgb rgb) {
  const std::uint32_t key = packed(rgb);
  auto it = colors_.find(key);
  if (it == colors_.end()) {
    // Times 257 spreads 8 bits over the full 16: 255 becomes 65535, and 128 becomes 32896.
    XRenderColor value{static_cast<unsigned short>(rgb.r * 257),
                       static_cast<unsigned short>(rgb.g * 257),
                       static_cast<unsigned short>(rgb.b * 257), 0xFFFF};
    XftColor allocated{};
    XftColorAllocValue(x_.display, x_.visual, x_.colormap, &value, &allocated);
    it = colors_.emplace(key, allocated).first;
  }
  return &it->second;
}

}  // namespace volsum::pm::x11
