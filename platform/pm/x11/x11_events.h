#pragma once
// The X device's input: the events of the frames' windows as the window system's input
// events (keys, clicks, the wheel, pointer moves, and the window manager's close, iconify,
// restore and moves as frame events), with exposes answered on the way.

#include <cstdint>

#include "platform/pm/x11/x11_connection.h"
#include "platform/pm/x11/x11_frames.h"
#include "platform/pm/x11/x11_window_manager.h"

namespace volsum::pm::x11 {

/// Waits for the next event of a frame's window that the window system takes, and gives it.
/// On the way it copies an exposed window's back buffer to it, follows keyboard mapping
/// changes, notes in the frames' entries what the window manager did (moves, iconify,
/// restore) and passes over events the window system has no use for. With a deadline (the
/// device's clock, ms; -1: none) it gives a Timeout event once that passes with no such event.
InputEvent nextInputEvent(const Connection& x, FrameWindows& frames, const WindowManager& wm,
                          std::int64_t deadlineMs = -1);

}  // namespace volsum::pm::x11
