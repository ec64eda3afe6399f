#pragma once
// A place the window system draws on and reads input from: one screen of cells (the terminal,
// a memory grid) or windows of its own on a desktop, drawn in pixels (X).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/pm/canvas.h"
#include "platform/pm/cell_grid.h"
#include "platform/pm/dialog_template.h"
#include "platform/pm/input_event.h"

namespace volsum::pm {

/// A cell position, row 0 at the top.
struct CellPos {
  int col = 0;
  int row = 0;
};

/// The device interface of the window system.
class Device {
 public:
  virtual ~Device() = default;
  /// Columns and rows of the screen now.
  virtual CellPos size() = 0;
  /// Shows a complete picture of the screen, with the text cursor or none.
  virtual void present(const CellGrid& grid, std::optional<CellPos> cursor) = 0;
  /// Waits for the next input event; Kind::End when no input will ever come again.
  virtual InputEvent waitEvent() = 0;
  /// Sounds the bell (frequency in Hz, duration in ms, as a hint).
  virtual void beep(unsigned frequency, unsigned duration) = 0;
  /// The program's title (UTF-8) and icon (null: none) after each picture, for a device that
  /// is a window among others on a desktop; the icon lives until the next call.
  virtual void setLook(const std::string& title, const IconImage* icon) {
    (void)title;
    (void)icon;
  }
  /// A device that shows each top-level frame as a window of its own, drawn in pixels, gives
  /// its windows here; null for a device that shows one screen of cells (present() then).
  virtual DesktopWindows* desktopWindows() { return nullptr; }
};

/// Makes the next WinInitialize use this device.
void setNextDevice(std::unique_ptr<Device> device);
/// A factory WinInitialize uses when no device was set (the terminal front end installs one);
/// when it gives none, WinInitialize fails. Without either, a silent 80 x 25 memory device
/// with no input is used.
void setDeviceFactory(std::function<std::unique_ptr<Device>()> factory);
/// Takes the device for a new window system (used by WinInitialize); null when the factory
/// could not make one.
std::unique_ptr<Device> takeDevice();

/// Rings the bell of the running window system's device (DosBeep's sink); nothing without one.
void ringBell(unsigned frequency, unsigned duration);

}  // namespace volsum::pm
