#include "platform/machine/host_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

#include "platform/machine/drivemap.h"
#include "platform/machine/geometry_scale.h"
#include "platform/machine/system_text.h"
#include "platform/machine/volume_identity.h"

namespace volsum::machine {

HostDrive describeVolume(const HostVolume& volume, const std::string& sysfsRoot,
                         const std::optional<VolumeAnswer>& answer) {
  HostDrive host;
  host.kind = volume.kind;
  const MountEntry& mount = volume.mount;
  host.key = volumeKey(mount);
  host.path = mount.target;
  Drive& drive = host.drive;
  drive.letter = volume.letter;
  // The model's texts are in the programs' code page; path keeps the host's own spelling.
  drive.mountPoint = codePageText(mount.target, std::string::npos);
  drive.source = codePageText(mount.source, std::string::npos);
  const Superblock superblock = answer ? answer->superblock : Superblock{};
  drive.fs = codePageText(osFsName(mount.fstype, superblock), 254);
  if (volume.kind == VolumeKind::Network) {
    drive.attach = Attach::Remote;
    drive.data = drive.source.substr(0, 254);
  } else {
    drive.attach = Attach::Local;
    host.wholeLabel = codePageText(superblock.label, std::string::npos);
    drive.label = host.wholeLabel.substr(0, 11);
    drive.serial = serialFromUuid(superblock.type, superblock.uuid);
    drive.removable = volume.kind == VolumeKind::Optical ||
                      (mount.major != 0 && isRemovableDevice(mount.major, mount.minor, sysfsRoot));
    // Without an answer in time nothing is known of the volume: the drive is not ready.
    if (!answer) drive.labelFault = Fault::notReady();
  }
  if (answer && answer->size) {
    host.allocation.geometry =
        scaleGeometry(answer->size->fragmentSize, answer->size->blocks, answer->size->available,
                      volume.kind == VolumeKind::Optical);
  } else {
    host.allocation.fault = Fault::notReady();
  }
  return host;
}

void keepLetters(std::vector<HostVolume>& fresh, const std::vector<HostDrive>& before,
                 std::vector<std::size_t>* from) {
  std::map<std::string, char> held;
  for (const HostDrive& volume : before) {
    if (volume.drive.letter != 0) held.emplace(volume.key, volume.drive.letter);
  }
  std::array<bool, 26> taken{};
  std::vector<bool> placed(fresh.size());
  auto take = [&](std::size_t i, char letter) {
    fresh[i].letter = letter;
    taken[static_cast<std::size_t>(letter - 'A')] = true;
    placed[i] = true;
  };
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (fresh[i].mount.target == "/") take(i, 'C');
  }
  for (std::size_t i = 0; i < fresh.size() && !held.empty(); ++i) {
    if (placed[i]) continue;
    const auto it = held.find(volumeKey(fresh[i].mount));
    if (it != held.end() && !taken[static_cast<std::size_t>(it->second - 'A')]) {
      take(i, it->second);
    }
  }
  char next = 'C';
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (placed[i]) continue;
    while (next <= 'Z' && taken[static_cast<std::size_t>(next - 'A')]) ++next;
    if (next > 'Z') {
      fresh[i].letter = 0;
      continue;
    }
    take(i, next);
  }
  // In letter order, those without one (letter 0) last in the order they came: each letter is
  // held by one volume at most, so a slot a letter places them without sorting.
  std::array<std::size_t, 26> atLetter;
  atLetter.fill(fresh.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (fresh[i].letter != 0) atLetter[static_cast<std::size_t>(fresh[i].letter - 'A')] = i;
  }
  std::vector<std::size_t> order;  // the place in fresh of each volume, in the new order
  order.reserve(fresh.size());
  for (const std::size_t i : atLetter) {
    if (i < fresh.size()) order.push_back(i);
  }
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (fresh[i].letter == 0) order.push_back(i);
  }
  // The volumes move into that order in place, cycle by cycle: no second vector of them.
  std::vector<bool> moved(fresh.size());
  for (std::size_t start = 0; start < fresh.size(); ++start) {
    if (moved[start] || order[start] == start) continue;
    HostVolume first = std::move(fresh[start]);
    std::size_t k = start;
    while (order[k] != start) {
      fresh[k] = std::move(fresh[order[k]]);
      moved[k] = true;
      k = order[k];
    }
    fresh[k] = std::move(first);
    moved[k] = true;
  }
  if (from != nullptr) *from = std::move(order);
}

std::string volumeKey(const MountEntry& mount) {
  return std::to_string(mount.major) + ":" + std::to_string(mount.minor) + " " + mount.target;
}

std::string probedDevice(const MountEntry& mount) {
  // Only a real block device is probed: a network or FUSE source names no device to read,
  // but a FUSE block volume (fuseblk) is on the device its source names.
  const bool onDevice = mount.fstype == "fuseblk" || !isFuse(mount.fstype);
  return isDeviceSource(mount.source) && onDevice ? mount.source : std::string();
}

HostMachine::HostMachine(std::chrono::milliseconds deadline, std::string mountTable,
                         std::string sysfsRoot)
    : mountTable_(std::move(mountTable)), sysfsRoot_(std::move(sysfsRoot)), asker_(deadline) {
  info_.description = "this Linux host";
  info_.longNames = true;
  info_.extendedFree = true;
  mountWatch_ = ::open(mountTable_.c_str(), O_RDONLY | O_CLOEXEC);
}

HostMachine::~HostMachine() {
  if (mountWatch_ >= 0) ::close(mountWatch_);
}

namespace {

// Whether the mount table open on fd changed since the last look (which this look is): the
// kernel marks the table's poll with POLLPRI and POLLERR once for each round of changes.
bool mountTableChanged(int fd) {
  if (fd < 0) return false;
  pollfd watch{fd, POLLPRI, 0};
  if (::poll(&watch, 1, 0) <= 0) return false;
  return (watch.revents & (POLLPRI | POLLERR)) != 0;
}

}  // namespace

bool HostMachine::sourceChanged() {
  if (surveys_ > 0 && !mountsChanged_) mountsChanged_ = mountTableChanged(mountWatch_);
  return mountsChanged_;
}

bool answersAtOnce(const HostVolume& volume) {
  const MountEntry& mount = volume.mount;
  return volume.kind == VolumeKind::Local && namesDevice(mount) && !mount.network &&
         !isFuse(mount.fstype) && !mount.belowRemote;
}

void HostMachine::refresh() {
  ++surveys_;
  // The changes so far are in the table read now: sourceChanged() tells of later ones. The
  // kernel's table is read through the handle held open for its poll (one open the fewer), and
  // only when its poll tells of a change since the last read (or sourceChanged() saw one): a
  // Refresh of a machine of a thousand mounts otherwise spends most of its time on the kernel
  // writing the table out and on reading it. A file given in its place is opened and read
  // anew each time, as it may have been replaced.
  const bool changed = mountTableChanged(mountWatch_) || mountsChanged_;
  mountsChanged_ = false;
  const bool kernelTable = mountWatch_ >= 0 && mountTable_.starts_with("/proc/");
  if (!kernelTable || changed || surveys_ == 1) {
    std::vector<MountEntry> mounts =
        kernelTable ? readOpenMountTable(mountWatch_) : readMountTable(mountTable_);
    const bool rootListed = std::any_of(mounts.begin(), mounts.end(),
                                        [](const MountEntry& m) { return m.target == "/"; });
    struct stat root {};
    struct statfs rootFs {};
    if (!rootListed && ::stat("/", &root) == 0 && ::statfs("/", &rootFs) == 0) {
      addMissingRoot(mounts, major(root.st_dev), minor(root.st_dev),
                     static_cast<std::int64_t>(rootFs.f_type));
    }
    lettered_ = assignLetters(mounts);
    // While the program runs a volume keeps its letter as long as it stays mounted.
    keepLetters(lettered_, volumes_);
  }
  const std::vector<HostVolume>& lettered = lettered_;
  // Volumes that may not answer (network, FUSE, optical, anything reached through those) are
  // asked at once, each from its own helper, and each answer is awaited until its deadline,
  // so however many hang the wait is about one deadline. Meanwhile local block-device volumes,
  // which cannot hang, are asked here: a helper would cost more than the question. A volume
  // without a letter is never asked for.
  for (const HostVolume& volume : lettered) {
    if (volume.letter != 0 && !answersAtOnce(volume)) {
      asker_.start(volumeKey(volume.mount), volume.mount.target, probedDevice(volume.mount),
                   volume.mount.mountId, volume.mount.fstype);
    }
  }
  for (const HostVolume& volume : lettered) {
    if (volume.letter != 0 && answersAtOnce(volume)) {
      asker_.answerHere(volumeKey(volume.mount), volume.mount.target, probedDevice(volume.mount),
                        volume.mount.mountId, volume.mount.fstype);
    }
  }
  volumes_.clear();
  for (const HostVolume& volume : lettered) {
    std::optional<VolumeAnswer> answer;
    if (volume.letter != 0) answer = asker_.collect(volumeKey(volume.mount));
    volumes_.push_back(describeVolume(volume, sysfsRoot_, answer));
  }
}

const Drive* HostMachine::drive(char letter) const {
  if (letter < 'C' || letter > 'Z') return nullptr;
  surveyOnce();
  for (const HostDrive& volume : volumes_) {
    if (volume.drive.letter == letter) return &volume.drive;
  }
  return nullptr;
}

AllocationAnswer HostMachine::allocationOf(const HostDrive& volume) const {
  return volume.allocation;
}

AllocationAnswer HostMachine::allocation(char letter) {
  if (letter >= 'C' && letter <= 'Z') {
    surveyOnce();
    for (const HostDrive& volume : volumes_) {
      if (volume.drive.letter == letter) return allocationOf(volume);
    }
  }
  return AllocationAnswer{Fault::noDrive(), Geometry{}};
}

std::vector<std::string> HostMachine::mapLines() const {
  const std::string text = driveMapText(*this);
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

}  // namespace volsum::machine
