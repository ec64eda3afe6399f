#pragma once
// The drivemap command: which host volume is which drive letter, for people on Linux.

#include <string>

#include "platform/machine/host_machine.h"

namespace volsum::machine {

/// One line per volume, in letter order, volumes beyond Z: last:
/// "C:  /  EXT4  /dev/vda  ready". Fields hold no control characters.
std::string driveMapText(const HostMachine& machine);

}  // namespace volsum::machine
