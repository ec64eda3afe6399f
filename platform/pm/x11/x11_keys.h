#pragma once
// X key presses as the window system's input events, the same events the terminal's input
// parser makes for the same keys.

#include <optional>

#include "platform/pm/window_system/input_event.h"

namespace volsum::pm::x11 {

/// Modifier state of a key press (from the X event's state field).
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

/// The event for a key press: `keysym` as XLookupString gives it (Shift and Caps Lock applied);
/// nullopt for keys the window system has no use for (modifiers alone, dead keys).
std::optional<InputEvent> keyFromKeysym(unsigned long keysym, KeyModifiers modifiers);

}  // namespace volsum::pm::x11
