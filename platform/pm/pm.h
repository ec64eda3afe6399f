#pragma once
// Everything a Presentation Manager program of this system includes.

#include "platform/pm/dialog_template.h"
#include "platform/pm/pm_constants.h"
#include "platform/pm/pm_types.h"
#include "platform/pm/pm_win.h"
