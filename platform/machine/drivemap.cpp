#include "platform/machine/drivemap.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine/system_text.h"
#include "platform/machine/volume_identity.h"

namespace volsum::machine {
namespace {

/// A model text; "-" for an empty one.
std::string shown(const std::string& text) { return text.empty() ? std::string("-") : text; }

/// Device numbers seen, in one table of at most `most` of them (no node of its own for each).
class DeviceSet {
 public:
  explicit DeviceSet(std::size_t most) {
    std::size_t size = 16;
    while (size < most * 2) size *= 2;  // half full at most
    keys_.resize(size);
    used_.resize(size);
  }
  /// False when the number was there already.
  bool insert(std::uint64_t key) {
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t i = spread(key) & mask;; i = (i + 1) & mask) {
      if (used_[i] == 0) {
        used_[i] = 1;
        keys_[i] = key;
        return true;
      }
      if (keys_[i] == key) return false;
    }
  }

 private:
  /// The bits of a number spread over all of them: majors in the high half, minors in runs.
  static std::size_t spread(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
  }
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint8_t> used_;
};

}  // namespace

std::string driveMapText(const HostMachine& machine) { return volumeMapText(machine.volumes()); }

std::string volumeMapText(const std::vector<HostDrive>& volumes) {
  std::string out;
  for (const HostDrive& volume : volumes) {
    const Drive& d = volume.drive;
    out += d.letter != 0 ? std::string(1, d.letter) + ":" : std::string("--");
    out += "  " + d.mountPoint;
    out += "  " + d.fs;
    out += "  " + shown(d.source);
    out += "  ";
    if (d.letter == 0) {
      out += "no letter left";
    } else {
      out += !volume.allocation.fault ? "ready" : "not ready";
    }
    // The whole label, last: it may hold blanks, and the listing shows only its first eleven
    // bytes.
    if (!volume.wholeLabel.empty()) out += "  label: " + volume.wholeLabel;
    out += "\n";
  }
  return out;
}

std::vector<LeftOutMount> leftOutMounts(const MountList& mounts) {
  return leftOutMounts(mounts, mountPointOrder(mounts));
}

std::vector<LeftOutMount> leftOutMounts(const MountList& mounts,
                                        const std::vector<std::size_t>& byPoint) {
  // The visible mount of each point is the last one mounted there; of one device the earliest
  // visible mount stands for the others, as in the letter rules. One sort of the points (the
  // letters' order, table order within a point) finds both the visible mounts and, later, the
  // listing's order ("/", first there, is never listed).
  std::vector<std::size_t> order;  // the visible mounts, in table order
  order.reserve(byPoint.size());
  for (std::size_t k = 0; k < byPoint.size(); ++k) {
    if (k + 1 == byPoint.size() || mounts[byPoint[k + 1]].target != mounts[byPoint[k]].target) {
      order.push_back(byPoint[k]);
    }
  }
  std::sort(order.begin(), order.end());
  DeviceSet devices(order.size());
  std::vector<bool> left(mounts.size());
  for (const std::size_t index : order) {
    const MountEntry& m = mounts[index];
    if (m.target == "/" || m.pseudo || m.fileTarget || m.fstype == "autofs") continue;
    if (!devices.insert((std::uint64_t{m.major} << 32) | m.minor)) continue;
    if (volumeKind(m) == VolumeKind::None) left[index] = true;
  }
  // In mount-point order: a point has one visible mount, so the sort above gives it.
  std::vector<LeftOutMount> out;
  for (const std::size_t index : byPoint) {
    if (!left[index]) continue;
    const MountEntry& m = mounts[index];
    out.push_back({m.target, m.source, osFsName(m.fstype, Superblock{}), leftOutReason(m)});
  }
  return out;
}

std::string leftOutReason(const MountEntry& mount) {
  if (mount.target == "/") return {};
  if (mount.pseudo) return "a memory or pseudo file system";
  if (mount.fstype == "autofs") return "an automount point";
  if (mount.fileTarget) return "a file mounted on a file";
  if (volumeKind(mount) != VolumeKind::None) return {};
  // With pseudo types, bound files and autofs out, a mount is no volume either because it
  // names no device or because its type is one of the image file systems.
  return namesDevice(mount) ? "an image file system" : "no device behind it";
}

std::string leftOutLine(const LeftOutMount& m) {
  return "--  " + codePageText(m.mountPoint, std::string::npos) + "  " + codePageText(m.type, 254) +
         "  " + shown(codePageText(m.source, std::string::npos)) + "  left out: " + m.reason + "\n";
}

std::string leftOutText(const std::vector<MountEntry>& mounts) {
  std::string out;
  for (const LeftOutMount& m : leftOutMounts(mounts)) out += leftOutLine(m);
  return out;
}

std::string machineMapText(Machine& machine) {
  std::string out;
  // Starts at C, so drives A and B are not listed; letters without a drive are skipped.
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const Drive* d = machine.drive(letter);
    if (d == nullptr) continue;
    out += std::string(1, letter) + ":";
    out += "  " + shown(d->fs);
    out += "  " + shown(d->attach == Attach::Remote ? d->data : d->label);
    out += !machine.allocation(letter).fault ? "  ready\n" : "  not ready\n";
  }
  return out;
}

std::string driveMapUsage() {
  return "Usage: drivemap [--json] [--help]\n"
         "       drivemap PATH...\n"
         "       drivemap --version\n"
         "Lists the drive letters the programs see, one line each.\n"
         "On this host: letter, mount point, file system, source (device or server) and\n"
         "whether the volume answers (\"ready\", \"not ready\"), then its whole label if it\n"
         "has one (\"label: Backup 2024\"); volumes beyond Z: are shown with \"--\".\n"
         "Memory and pseudo file systems get no letter; other mounts left out follow with\n"
         "\"--\" and the reason (\"no device behind it\", \"an image file system\").\n"
         "With VOLSUM_MACHINE naming a machine file: that file's drives, each with its\n"
         "letter, file system and label (the remote name for a remote drive).\n"
         "With VOLSUM_MACHINE naming a metrics URL (http://server:9100/metrics): a line\n"
         "\"Machine: server:9100\", then that machine's volumes and the mounts left out,\n"
         "as for this host. The same over prometheus+http://prom:9090/?instance=web1:9100\n"
         "(a machine of a metrics server); without ?instance=, one line a machine the\n"
         "server has file-system series of: instance, job, file systems, last scrape.\n"
         "--json: every drive with all the listing knows of it, and the mounts left out,\n"
         "as one JSON document (the fields are described in drivemap(1)).\n"
         "PATH: the line of the drive that holds each path (a mount without a letter: the\n"
         "reason); over a machine file a drive path (D:\\DIR), over a metrics URL a path\n"
         "of that machine.\n"
         "Exit status: 0, 1 when the list could not be written or a PATH was not found, 2\n"
         "for a refused machine file or an unknown option.\n";
}

}  // namespace volsum::machine
