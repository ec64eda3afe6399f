#pragma once
// A place the window system draws on and reads input from: one screen of cells (the terminal,
// a memory grid) or windows of its own on a desktop, drawn in pixels (X).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/pm/templates/dialog_template.h"
#include "platform/pm/window_system/canvas.h"
#include "platform/pm/window_system/cell_grid.h"
#include "platform/pm/window_system/input_event.h"

namespace volsum::pm {

/// A cell position, row 0 at the top.
struct CellPos {
  int col = 0;
  int row = 0;
};

/// One screen of character cells that a device shows whole.
class CellScreen {
 public:
  virtual ~CellScreen() = default;
  /// Columns and rows of the screen now.
  virtual CellPos size() = 0;
  /// Shows a complete picture of the screen, with the text cursor or none.
  virtual void present(const CellGrid& grid, std::optional<CellPos> cursor) = 0;
};

/// The device interface of the window system: its input and its bell, and what it shows the
/// windows on (exactly one of cellScreen and desktopWindows is not null).
class Device {
 public:
  virtual ~Device() = default;
  /// Waits for the next input event, at most timeoutMs milliseconds of clockMs() (below 0: as
  /// long as it takes); Kind::Timeout when that time passed first, Kind::End when no input will
  /// ever come again.
  virtual InputEvent waitEvent(int timeoutMs) = 0;
  /// A clock in milliseconds that never goes back, which the waits' time is counted on (the
  /// system's steady clock; a device in memory keeps its own).
  virtual std::int64_t clockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  /// Sounds the bell (frequency in Hz, duration in ms, as a hint).
  virtual void beep(unsigned frequency, unsigned duration) = 0;
  /// A device that shows one screen of cells.
  virtual CellScreen* cellScreen() { return nullptr; }
  /// A device that shows each top-level frame as a window of its own, drawn in pixels.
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
