#pragma once
// The dialog templates and the icon of the running PM program, compiled from resources/volsum.rc
// and resources/icon256.txt when the program is built (one set per program).

#include "platform/pm/templates/dialog_template.h"

namespace volsum::resources {

/// The program's resources: dialogs 100 (main) and 101 (help) and pointer 256 (the icon).
/// Built once on first use; lives to the end of the process.
const pm::ResourceSet& volsumProgramResources();

}  // namespace volsum::resources
