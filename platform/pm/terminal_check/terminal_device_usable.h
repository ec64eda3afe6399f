#pragma once
// What the terminal device shares with the program that may load it as a module
// (terminal_device_module.h): whether a terminal device is open, and the words of its refusals.
// Both live in the program (terminal_device_usable.cpp, with TerminalDevice::usable()), so that
// asking whether the dialog can show on this terminal needs no curses library.

#include <string>

namespace volsum::pm {

/// Set by the terminal device while it holds the terminal.
void setTerminalDeviceOpen(bool open);
/// Whether a terminal device holds the terminal now.
bool terminalDeviceOpen();

/// Why the terminal device cannot be used, in the same words whoever asks.
enum class TerminalRefusal { NotATerminal, InUse, UnknownType, CannotPlaceCursor };
std::string terminalRefusal(TerminalRefusal why);

}  // namespace volsum::pm
