#pragma once
// drivemap PATH: which drive holds a path, the way df names the file system of a file.

#include <string>
#include <vector>

#include "platform/machine/drivemap.h"
#include "platform/machine/host_machine.h"
#include "platform/machine/machine.h"

namespace volsum::machine {

/// A path's answer: drivemap's line of the drive that holds it (code-page text, ending in a
/// line break), or the one line of the error (UTF-8 as given, for drivemap to show cleaned).
struct PathAnswer {
  std::string line;
  std::string error;  ///< "x: No such file or directory"; "" when answered
};

/// True when `path` is `mountPoint` or below it, component by component.
bool pathIsBelow(const std::string& path, const std::string& mountPoint);

/// The visible mount of `mounts` holding `resolved` (absolute, no symbolic link, no "." or
/// ".."), that of the file system whose device is major:minor: the longest mount point of that
/// device above the path, else the longest mount point above it. nullptr when none is.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::string& resolved,
                               unsigned major, unsigned minor);

/// A path on this host (relative to the working directory): resolved and looked up with its
/// device number in `mounts` (the machine's mount table). The line of its volume, the
/// leftOutText line of a mount without a letter (with every reason leftOutReason gives).
PathAnswer hostPathAnswer(const HostMachine& machine, const std::vector<MountEntry>& mounts,
                          const std::string& path);

/// A path on another machine (`name`, a metrics source): absolute, looked up by its text alone
/// in the volumes' mount points and those of the mounts left out, the longest holding it.
PathAnswer volumesPathAnswer(const std::vector<HostDrive>& volumes,
                             const std::vector<LeftOutMount>& leftOut, const std::string& name,
                             const std::string& path);

/// A drive path of a machine file ("D:", "d:\\DIR", "D:/dir"): machineMapText's line of
/// its drive.
PathAnswer machinePathAnswer(Machine& machine, const std::string& path);

}  // namespace volsum::machine
