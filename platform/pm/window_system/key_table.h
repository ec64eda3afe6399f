#pragma once
// How a key reaches a window: the parameters of its WM_CHAR message.

#include "platform/pm/templates/pm_types.h"
#include "platform/pm/window_system/input_event.h"

namespace volsum::pm {

/// The WM_CHAR parameters of a key press: mp1 holds the KC_* flags, a repeat count of 1 and no
/// scan code; mp2 the character (with KC_CHAR) and the virtual key (with KC_VIRTUALKEY).
void charParams(const KeyEvent& key, MPARAM& mp1, MPARAM& mp2);

}  // namespace volsum::pm
