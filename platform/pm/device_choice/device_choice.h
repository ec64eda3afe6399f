#pragma once
// Which device the PM programs show their windows on: VOLSUM_DEVICE=terminal or x11; without
// it the X display where DISPLAY names one that opens, else the terminal.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/pm/window_system/device.h"

namespace volsum::pm::choice {

/// The devices a PM program can show its windows on.
enum class DeviceKind { Terminal, X11 };

/// What the settings ask for: the X display first (the terminal when it does not open), or
/// the terminal alone.
enum class DevicePlan { XThenTerminal, Terminal };

/// The plan for VOLSUM_DEVICE (`setting`) and DISPLAY (`display`), either possibly null;
/// nullopt with a one-line message for a setting other than "terminal", "x11" or empty.
std::optional<DevicePlan> planDevice(const char* setting, const char* display, std::string* error);

/// The device to use under `plan`: X where its display opens now (the connection made here is
/// the one the X device then uses), else the terminal with the reason X is not used in
/// `fallback` ("" when X was not asked for or opened).
DeviceKind probeDevice(DevicePlan plan, std::string* fallback);

/// The factory that opens a device of `kind` (WinInitialize fails when it gives none).
std::function<std::unique_ptr<Device>()> deviceFactory(DeviceKind kind);
/// Makes WinInitialize open a device of `kind`.
void installDevice(DeviceKind kind);
/// Why WinInitialize could not open the device of `kind` ("" after a success).
std::string deviceError(DeviceKind kind);

}  // namespace volsum::pm::choice
