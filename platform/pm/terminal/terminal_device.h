#pragma once
// The terminal device: the whole screen through ncurses, input read byte by byte through the
// input parser, mouse reports where the terminal gives them, and the terminal restored on
// every exit: normal end, SIGINT, SIGTERM, SIGHUP, SIGTSTP (and back on SIGCONT) and fatal
// signals.

#include <functional>
#include <memory>
#include <string>

#include "platform/pm/window_system/device.h"
#include "platform/pm/window_system/input_parser.h"

namespace volsum::pm {

/// The terminal device (at most one at a time).
class TerminalDevice : public Device, public CellScreen {
 public:
  /// Takes over the terminal of standard input and output; null when they are not a terminal
  /// or its type is unknown, with the reason in `error`.
  static std::unique_ptr<TerminalDevice> open(std::string* error = nullptr);
  /// Whether open() could succeed here, asked without taking the terminal: standard input and
  /// output a terminal whose type is known and can place the cursor; else false and the
  /// reason, in open()'s words, in `why`.
  static bool usable(std::string* why = nullptr);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  CellScreen* cellScreen() override { return this; }
  CellPos size() override;
  void present(const CellGrid& grid, std::optional<CellPos> cursor) override;
  InputEvent waitEvent(int timeoutMs) override;
  void beep(unsigned frequency, unsigned duration) override;

 private:
  TerminalDevice() = default;
  bool unicode_ = false;
  int colors_ = 0;
  bool fullRedraw_ = false;
  InputParser parser_;
  std::vector<InputEvent> pending_;
};

/// The factory that opens the terminal device; it gives none when it cannot, and
/// terminalDeviceError() says why.
std::function<std::unique_ptr<Device>()> terminalDeviceFactory();
/// Makes WinInitialize open the terminal device (terminalDeviceFactory); WinInitialize fails
/// (returns 0) when it cannot.
void installTerminalDevice();
/// Why the last attempt to open the terminal device failed ("" after a success).
std::string terminalDeviceError();

}  // namespace volsum::pm
