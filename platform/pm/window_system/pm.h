#pragma once
// Everything a Presentation Manager program of this system includes.

#include "platform/pm/templates/dialog_template.h"
#include "platform/pm/templates/pm_constants.h"
#include "platform/pm/templates/pm_types.h"
#include "platform/pm/window_system/pm_win.h"
