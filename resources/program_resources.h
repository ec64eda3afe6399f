#pragma once
// The resources of this PM program (dialogs 100 and 101, pointer 256), compiled in at build time.

#include "platform/pm/dialog_template.h"

namespace volsum::resources {

/// The program's resource set, built once.
const volsum::pm::ResourceSet& volsumProgramResources();

}  // namespace volsum::resources
