#pragma once
// The colours of the X device: an Xft colour per RGB value the window system draws in,
// allocated on first use.

#include <cstdint>
#include <map>

#include "platform/pm/x11/x11_connection.h"

namespace volsum::pm::x11 {

/// The colours allocated on a connection; it owns them (freed when it goes).
class Colors {
 public:
  explicit Colors(const Connection& connection) : x_(connection) {}
  ~Colors();
  Colors(const Colors&) = delete;
  Colors& operator=(const Colors&) = delete;

  /// The colour for `rgb` (opaque), allocated the first time; it lives as long as Colors.
  XftColor* color(Rgb rgb);

 private:
  const Connection& x_;
  std::map<std::uint32_t, XftColor> colors_;  // by 0xRRGGBB
};

}  // namespace volsum::pm::x11
