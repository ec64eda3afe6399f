#pragma once
// The X device: each top-level frame of the window system is a top-level X window on the real
// desktop, decorated by the window manager (title, icon, close, minimise), drawn in pixels
// with Xft fonts at the screen's resolution; keys and clicks come as input events, the window
// manager's close, iconify and restore as frame events.

#include <functional>
#include <memory>
#include <string>

#include "platform/pm/window_system/device.h"

namespace volsum::pm::x11 {

/// The X device (one display connection, a window per shown frame).
class X11Device : public Device, public DesktopWindows {
 public:
  /// Connects to `displayName` (null: $DISPLAY) over the connection connectDisplay() made when
  /// it made one for that name, else over a new one; null with the reason in `error` when the
  /// display does not open or has no usable font.
  static std::unique_ptr<X11Device> open(const char* displayName, std::string* error);
  ~X11Device() override;
  X11Device(const X11Device&) = delete;
  X11Device& operator=(const X11Device&) = delete;

  // Device.
  InputEvent waitEvent(int timeoutMs) override;
  void beep(unsigned frequency, unsigned duration) override;
  DesktopWindows* desktopWindows() override { return this; }

  // DesktopWindows.
  int screenWidth() override;
  int screenHeight() override;
  FontMetrics metrics(const FontRequest& font) override;
  int textWidth(const FontRequest& font, std::u32string_view chars) override;
  Canvas& draw(std::uint32_t frame, const FramePlacement& placement) override;
  void show(std::uint32_t frame) override;
  void hide(std::uint32_t frame) override;
  void iconify(std::uint32_t frame) override;
  void move(std::uint32_t frame) override;
  void focus(std::uint32_t frame) override;
  void forget(std::uint32_t frame) override;

 private:
  struct State;
  explicit X11Device(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

/// Opens the connection to `displayName` (null: $DISPLAY) that the next X device takes as its
/// own, so that the display is opened once however the program starts; false with the reason
/// in `why` when it does not open. From then on a lost connection ends the program with
/// "<program>: the X display :N went away" and exit status 1.
bool connectDisplay(const char* displayName, std::string* why);

/// The factory that opens the X device on $DISPLAY; it gives none when it cannot, and
/// x11DeviceError() says why.
std::function<std::unique_ptr<Device>()> x11DeviceFactory();
/// Makes WinInitialize open the X device (x11DeviceFactory); WinInitialize fails (returns 0)
/// when it cannot.
void installX11Device();
/// Why the last attempt to open the X device failed ("" after a success).
std::string x11DeviceError();

}  // namespace volsum::pm::x11
