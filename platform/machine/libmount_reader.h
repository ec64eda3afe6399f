#pragma once
// The mount table as libmount reads it: the reference the program's own reader is checked
// against in tests and fuzzing. The programs themselves do not link libmount.

#include <string>
#include <vector>

#include "platform/machine/host_volumes.h"

namespace volsum::machine {

/// The entries of a mountinfo file as libmount parses them (bound files not looked for).
std::vector<MountEntry> readMountTableWithLibmount(const std::string& path);

}  // namespace volsum::machine
