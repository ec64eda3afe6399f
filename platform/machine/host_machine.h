#pragma once
// The machine model of the Linux host the program runs on.

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/deadline_statvfs.h"
#include "platform/machine/host_volumes.h"
#include "platform/machine/machine.h"

namespace volsum::machine {

/// A host volume as the model shows it, with or without a letter.
struct HostDrive {
  Drive drive;  ///< letter 0 when no letter was left for it
  VolumeKind kind = VolumeKind::Local;
  std::string key;   ///< identifies the volume across refreshes (device and mount point)
  std::string path;  ///< the mount point as the system spells it (what statvfs is asked)
  /// The volume's whole label, cleaned, in the code page: for people (drivemap, the tooltip);
  /// drive.label holds what the drive answers, its first eleven bytes.
  std::string wholeLabel;
  AllocationAnswer allocation;  ///< the answer of the last refresh (not ready: none in time)
};

/// A Machine over the host's mounts (mountinfo, libblkid, sysfs, statvfs with a deadline).
/// refresh() asks local block-device volumes in the process itself and every other lettered
/// volume from its own child process, all at once, waiting for each at most until its deadline:
/// a survey waits about one deadline however many volumes hang. A volume that does not answer
/// in time is not ready for the allocation and the label query alike. C: is the file
/// system holding "/", whether or not "/" is in the mount table (a chroot). The first survey
/// is made by the first refresh() or the first question, whichever comes first, so that a
/// program that refreshes at its start waits for a stuck volume once, not twice.
class HostMachine final : public Machine {
 public:
  /// mountTable: a mountinfo file; sysfsRoot: where sysfs is mounted.
  explicit HostMachine(std::chrono::milliseconds deadline = deadlineFromEnvironment(),
                       std::string mountTable = "/proc/self/mountinfo",
                       std::string sysfsRoot = "/sys");
  ~HostMachine() override;
  HostMachine(const HostMachine&) = delete;
  HostMachine& operator=(const HostMachine&) = delete;

  void refresh() override;
  /// The mount table changed since the last refresh: a mount, an unmount, a remount or a move
  /// in this process's mount namespace, as poll(2) on the open table reports it (a table that
  /// is a plain file never changes this way). False before the first survey.
  bool sourceChanged() override;
  const MachineInfo& info() const override { return info_; }
  /// Surveys made so far: for tests.
  int surveys() const { return surveys_; }
  const Drive* drive(char letter) const override;
  AllocationAnswer allocation(char letter) override;
  /// driveMapText(), a line a volume.
  std::vector<std::string> mapLines() const override;
  /// "drivemap", which lists every volume.
  std::string mapCommand() const override { return "drivemap"; }

  /// Every volume in letter order, those beyond Z: last (letter 0): for drivemap.
  const std::vector<HostDrive>& volumes() const {
    surveyOnce();
    return volumes_;
  }
  /// The allocation answer of a volume of volumes(), lettered or not.
  AllocationAnswer allocationOf(const HostDrive& volume) const;
  /// Helper processes not yet reaped (stuck ones included): for tests.
  std::size_t childrenAlive() const { return asker_.childrenAlive(); }
  /// Reaps helpers given up on that have ended since (refresh() does it too): for tests.
  void reapHelpers() { asker_.reap(); }

 private:
  /// The first survey, when neither refresh() nor a question has made one yet.
  void surveyOnce() const {
    if (surveys_ == 0) const_cast<HostMachine*>(this)->refresh();
  }

  MachineInfo info_;
  int surveys_ = 0;
  std::string mountTable_;
  std::string sysfsRoot_;
  int mountWatch_ = -1;               ///< the mount table held open, whose poll tells of a change
  bool mountsChanged_ = false;        ///< a change was seen since the last refresh
  std::vector<HostVolume> lettered_;  ///< the volumes of the table last read, with letters
  DeadlineStatvfs asker_;
  std::vector<HostDrive> volumes_;
};

/// The drive a host volume answers with, from its helper's answer (nullopt: none in time):
/// names, label and serial (libblkid), removable (sysfs), geometry.
HostDrive describeVolume(const HostVolume& volume, const std::string& sysfsRoot,
                         const std::optional<VolumeAnswer>& answer);
/// True for a volume asked in the process itself: a local block device not reached through a
/// network or FUSE mount. Everything else is asked from a helper that can be abandoned.
bool answersAtOnce(const HostVolume& volume);
/// Letters that stay while the program runs: a volume of `before` (the last survey) that is
/// still mounted keeps its letter, "/" keeps C:, and every other volume takes the first letter
/// left free, in the order of `fresh`. Leaves `fresh` in letter order, those without a letter
/// last. An unmount frees its letter and moves no other volume. from, when given: for each
/// volume in the new order, its place in `fresh` as it was given.
void keepLetters(std::vector<HostVolume>& fresh, const std::vector<HostDrive>& before,
                 std::vector<std::size_t>* from = nullptr);
/// The name that follows a volume across refreshes: its device and its mount point.
std::string volumeKey(const MountEntry& mount);
/// The block device whose superblock libblkid reads for a mount ("" for none).
std::string probedDevice(const MountEntry& mount);

}  // namespace volsum::machine
