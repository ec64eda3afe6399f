/*
 * Finds the map line of the drive that holds a path, for three sources of drives. For this host
 * the kernel resolves the path first, and its device number and mount point then pick a mount,
 * which is matched to a volume. For a list of remote volumes the text of the path has to do, and
 * the longest mount point wins. For a machine file the drive letter selects a line of the finished
 * map. Each answer fills either the line or the error, never both.
 */
#include "platform/machine/drivemap_path.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace volsum::machine {
namespace {

/// The line of `text` (drivemap's lines) that begins with `head`; "" when none does.
std::string lineStartingWith(const std::string& text, const std::string& head) {
  // `end` lies one past the line break, so the returned line keeps it; a last line without one
  // ends with the text.
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(from, head.size(), head) == 0) return text.substr(from, end - from);
    from = end;
  }
  return {};
}

/// The path without the slashes that end it ("/" stays).
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool pathIsBelow(const std::string& path, const std::string& mountPoint) {
  // The general test below would look for a slash at index 1 and so refuse "/home" under "/".
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  // The character after the prefix must be a slash: "/mnt/ab" is not below "/mnt/a", since index 6
  // holds 'b'.
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The result points into `mounts`, which must outlive it unchanged.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::string& resolved,
                               unsigned major, unsigned minor) {
  // Of mounts stacked on one point the last is the one seen; one on a point that a later
  // mount above hides has another device than the path's, so the device decides.
  std::map<std::string, const MountEntry*> visible;
  for (const MountEntry& m : mounts) visible[m.target] = &m;
  const MountEntry* onDevice = nullptr;
  const MountEntry* any = nullptr;
  for (const auto& [target, m] : visible) {
    if (!pathIsBelow(resolved, target)) continue;
    if (any == nullptr || target.size() > any->target.size()) any = m;
    if (m->major == major && m->minor == minor &&
        (onDevice == nullptr || target.size() > onDevice->target.size())) {
      onDevice = m;
    }
  }
  // The fallback matters where stat reports a device number that the mount table does not list, as
  // Btrfs does for subvolumes.
  return onDevice != nullptr ? onDevice : any;
}

PathAnswer hostPathAnswer(const HostMachine& machine, const std::vector<MountEntry>& mounts,
                          const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so the device is that of the link's target, the same file
  // realpath names below.
  if (::stat(path.c_str(), &st) != 0) return {{}, path + ": " + std::strerror(errno)};
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  if (!real) return {{}, path + ": " + std::strerror(errno)};
  const MountEntry* mount =
      mountHolding(mounts, real.get(), ::major(st.st_dev), ::minor(st.st_dev));
  const std::vector<HostDrive>& volumes = machine.volumes();
  // No mount above the path: a root that is no mount point (a chroot) is C:.
  if (mount == nullptr || mount->target == "/") {
    for (const HostDrive& volume : volumes) {
      if (volume.drive.letter == 'C') return {volumeMapText({volume}), {}};
    }
  }
  // Must come before the mount is dereferenced for its key; a null mount gets this far when no
  // volume has the letter C.
  if (mount == nullptr) return {{}, path + ": on no mount of this host"};
  const std::string key = volumeKey(*mount);
  for (const HostDrive& volume : volumes) {
    if (volume.key == key) return {volumeMapText({volume}), {}};
  }
  // Asked before the match by device alone, so a mount with a reason of its own gets that line and
  // not another volume's.
  if (const std::string reason = leftOutReason(*mount); !reason.empty()) {
    return {
        leftOutLine({mount->target, mount->source, osFsName(mount->fstype, Superblock{}), reason}),
        {}};
  }
  // Another mount of a volume (a bind mount, a subvolume): the volume of its device.
  const std::string device =
      std::to_string(mount->major) + ":" + std::to_string(mount->minor) + " ";
  // The space ending `device` keeps "8:1 " from matching a key that starts with "8:17 ".
  for (const HostDrive& volume : volumes) {
    if (volume.key.compare(0, device.size(), device) == 0) return {volumeMapText({volume}), {}};
  }
  return {{}, path + ": on no volume of this host"};
}

PathAnswer volumesPathAnswer(const std::vector<HostDrive>& volumes,
                             const std::vector<LeftOutMount>& leftOut, const std::string& name,
                             const std::string& path) {
  if (path.empty() || path[0] != '/') return {{}, path + ": not an absolute path on " + name};
  const std::string wanted = withoutTrailingSlashes(path);
  const HostDrive* volume = nullptr;
  const LeftOutMount* left = nullptr;
  std::size_t longest = 0;
  for (const HostDrive& v : volumes) {
    if (pathIsBelow(wanted, v.path) && (volume == nullptr || v.path.size() > longest)) {
      volume = &v;
      longest = v.path.size();
    }
  }
  for (const LeftOutMount& m : leftOut) {
    // `longest` carries over from the volumes, so a mount left out wins only when strictly longer:
    // for "/mnt/fat/x", "/mnt/fat" (8) beats a volume at "/mnt" (4), while a tie stays with the
    // volume.
    if (pathIsBelow(wanted, m.mountPoint) &&
        ((volume == nullptr && left == nullptr) || m.mountPoint.size() > longest)) {
      left = &m;
      longest = m.mountPoint.size();
    }
  }
  if (left != nullptr) return {leftOutLine(*left), {}};
  if (volume != nullptr) return {volumeMapText({*volume}), {}};
  return {{}, path + ": on no mount of " + name};
}

PathAnswer machinePathAnswer(Machine& machine, const std::string& path) {
  // The size tests guard the indexing; "D:" alone passes, "D:x" does not.
  const bool drivePath =
      path.size() >= 2 && path[1] == ':' && (path.size() == 2 || path[2] == '\\' || path[2] == '/');
  const char first = drivePath ? path[0] : '\0';
  const char letter = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
  // A: and B: are refused here too, before the map is built.
  if (!drivePath || letter < 'C' || letter > 'Z') {
    return {{}, path + ": not a drive path (D:\\DIR) of this machine file"};
  }
  const std::string line = lineStartingWith(machineMapText(machine), std::string(1, letter) + ":");
  if (line.empty()) return {{}, path + ": no such drive"};
  return {line, {}};
}

}  // namespace volsum::machine
