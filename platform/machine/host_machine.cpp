#include "platform/machine/host_machine.h"

#include "platform/machine/dos_view.h"
#include "platform/machine/geometry_scale.h"
#include "platform/machine/system_text.h"
#include "platform/machine/volume_identity.h"

namespace volsum::machine {

HostDrive describeVolume(const HostVolume& volume, const MachineInfo& info,
                         const std::string& sysfsRoot) {
  HostDrive host;
  host.kind = volume.kind;
  const MountEntry& mount = volume.mount;
  host.key = std::to_string(mount.major) + ":" + std::to_string(mount.minor) + " " + mount.target;
  host.path = mount.target;
  Drive& drive = host.drive;
  drive.letter = volume.letter;
  drive.mountPoint = cleanSystemText(mount.target);
  drive.source = cleanSystemText(mount.source);
  Superblock superblock;
  // Only a real block device is probed: asking a network or FUSE source could block.
  const bool onDevice = mount.major != 0 && mount.source.rfind("/dev/", 0) == 0;
  if (onDevice) superblock = probeSuperblock(mount.source);
  drive.fs = cutText(cleanSystemText(osFsName(mount.fstype, superblock)), 254);
  if (volume.kind == VolumeKind::Network) {
    drive.attach = Attach::Remote;
    drive.data = cutText(drive.source, 254);
  } else {
    drive.attach = Attach::Local;
    drive.label = cutText(cleanSystemText(superblock.label), 11);
    drive.serial = serialFromUuid(superblock.type, superblock.uuid);
    drive.removable = volume.kind == VolumeKind::Optical ||
                      (mount.major != 0 && isRemovableDevice(mount.major, mount.minor, sysfsRoot));
  }
  resolveDosView(drive, DosOverrides{}, info);
  return host;
}

HostMachine::HostMachine(std::chrono::milliseconds deadline, std::string mountTable,
                         std::string sysfsRoot)
    : mountTable_(std::move(mountTable)), sysfsRoot_(std::move(sysfsRoot)), asker_(deadline) {
  info_.description = "this Linux host";
  info_.dosLongNames = true;
  info_.dosExtendedFree = true;
  refresh();
}

void HostMachine::refresh() {
  volumes_.clear();
  for (const HostVolume& volume : assignLetters(readMountTable(mountTable_))) {
    volumes_.push_back(describeVolume(volume, info_, sysfsRoot_));
  }
  // Ask every volume at once; each answer is awaited when the survey reaches its letter.
  // A volume without a letter is never asked for.
  for (const HostDrive& volume : volumes_) {
    if (volume.drive.letter != 0) asker_.start(volume.key, volume.path);
  }
}

const Drive* HostMachine::drive(char letter) const {
  if (letter < 'C' || letter > 'Z') return nullptr;
  for (const HostDrive& volume : volumes_) {
    if (volume.drive.letter == letter) return &volume.drive;
  }
  return nullptr;
}

AllocationAnswer HostMachine::allocationOf(const HostDrive& volume) {
  const std::optional<VolumeSize> size = asker_.collect(volume.key);
  if (!size) return AllocationAnswer{kErrorNotReady, Geometry{}};
  return AllocationAnswer{0, scaleGeometry(size->fragmentSize, size->blocks, size->available,
                                           volume.kind == VolumeKind::Optical)};
}

AllocationAnswer HostMachine::allocation(char letter) {
  if (letter >= 'C' && letter <= 'Z') {
    for (const HostDrive& volume : volumes_) {
      if (volume.drive.letter == letter) return allocationOf(volume);
    }
  }
  return AllocationAnswer{kErrorInvalidDrive, Geometry{}};
}

}  // namespace volsum::machine
