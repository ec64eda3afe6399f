#pragma once
// The kernel's mount table in mountinfo format (/proc/self/mountinfo), read by the program
// itself: a shared mount library costs more at start than the whole read.

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/host_volumes.h"

namespace volsum::machine {

/// The entries of mountinfo text, in its order: "id parent major:minor root target options
/// [optional fields] - fstype source superoptions", with \ooo octal escapes undone in root,
/// target, fstype and source (an escaped byte 0 ends the field). Lines that do not have that
/// shape are skipped. Bound files are not looked for (see readMountTable).
std::vector<MountEntry> parseMountInfo(std::string_view text);

/// True for the file-system types counted as network file systems (nfs*, 9p*, cifs, smb3, ...).
bool isNetworkType(std::string_view fstype);
/// True for pseudo and in-memory file-system types (proc, sysfs, tmpfs, overlay, fuse, ...).
bool isPseudoType(std::string_view fstype);

/// The whole of a file such as /proc/self/mountinfo, read in one go; false when it cannot be.
bool readWholeFile(const std::string& path, std::string& text);

}  // namespace volsum::machine
