#include "platform/machine/drivemap.h"

namespace volsum::machine {
namespace {

/// A model text; "-" for an empty one.
std::string shown(const std::string& text) { return text.empty() ? std::string("-") : text; }

}  // namespace

std::string driveMapText(const HostMachine& machine) {
  std::string out;
  for (const HostDrive& volume : machine.volumes()) {
    const Drive& d = volume.drive;
    out += d.letter != 0 ? std::string(1, d.letter) + ":" : std::string("--");
    out += "  " + d.mountPoint;
    out += "  " + d.fs;
    out += "  " + shown(d.source);
    out += "  ";
    if (d.letter == 0) {
      out += "no letter left";
    } else {
      out += machine.allocationOf(volume).error == 0 ? "ready" : "not ready";
    }
    out += "\n";
  }
  return out;
}

std::string machineMapText(Machine& machine) {
  std::string out;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const Drive* d = machine.drive(letter);
    if (d == nullptr) continue;
    out += std::string(1, letter) + ":";
    out += "  " + shown(d->fs);
    out += "  " + shown(d->attach == Attach::Remote ? d->data : d->label);
    out += machine.allocation(letter).error == 0 ? "  ready\n" : "  not ready\n";
  }
  return out;
}

std::string driveMapUsage() {
  return "Usage: drivemap [--help]\n"
         "Lists the drive letters the programs see, one line each.\n"
         "On this host: letter, mount point, file system, source (device or server) and\n"
         "whether the volume answers (\"ready\", \"not ready\"); volumes beyond Z: are shown\n"
         "with \"--\". Memory and pseudo file systems get no letter.\n"
         "With VOLSUM_MACHINE naming a machine file: that file's drives, each with its\n"
         "letter, file system and label (the remote name for a remote drive).\n"
         "Exit status: 0, 1 when the list could not be written, 2 for a refused machine\n"
         "file or an unknown option.\n";
}

}  // namespace volsum::machine
