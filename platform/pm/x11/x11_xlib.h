#pragma once
// The X library headers for the X device's own files, after every header of the window system
// and of the device those files use: the X macros (None, Bool, Status) then meet none of their
// names. The device's files take the X headers only through this one.

#include "platform/pm/window_system/canvas.h"
#include "platform/pm/window_system/cell_grid.h"
#include "platform/pm/window_system/device.h"
#include "platform/pm/window_system/input_event.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/x11/x11_device.h"
#include "platform/pm/x11/x11_keys.h"

// The X headers come last.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
