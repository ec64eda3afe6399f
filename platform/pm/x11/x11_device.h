#pragma once
// The X device: the window system's screen as a window on an X display. Each cell of the
// grid is a character cell of the machine's monospaced font at 10 points (Xft), colours as
// their RGB, box lines and blocks drawn as shapes so that frames join; keys, clicks and the
// wheel come as the terminal's input events, the window manager's close as Alt+F4.

#include <functional>
#include <memory>
#include <string>

#include "platform/pm/device.h"

namespace volsum::pm::x11 {

/// The X device (one window on one display connection).
class X11Device : public Device {
 public:
  /// Creates the window on `displayName` (null: $DISPLAY), `cols` x `rows` cells or what fits
  /// the screen, over the connection connectDisplay() made when it made one for that name, else
  /// over a new one; null with the reason in `error` when the display does not open or has no
  /// usable monospaced font.
  static std::unique_ptr<X11Device> open(const char* displayName, int cols, int rows,
                                         std::string* error);
  ~X11Device() override;
  X11Device(const X11Device&) = delete;
  X11Device& operator=(const X11Device&) = delete;

  CellPos size() override;
  void present(const CellGrid& grid, std::optional<CellPos> cursor) override;
  InputEvent waitEvent() override;
  void beep(unsigned frequency, unsigned duration) override;
  void setLook(const std::string& title, const IconImage* icon) override;

  /// Pixels of one cell (the font's character width and height).
  CellPos cellPixels() const;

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
