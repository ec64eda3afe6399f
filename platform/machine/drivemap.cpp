#include "platform/machine/drivemap.h"

#include "platform/machine/system_text.h"

namespace volsum::machine {

std::string driveMapText(const HostMachine& machine) {
  std::string out;
  for (const HostDrive& volume : machine.volumes()) {
    const Drive& d = volume.drive;
    out += d.letter != 0 ? std::string(1, d.letter) + ":" : std::string("--");
    out += "  " + cleanSystemText(d.mountPoint);
    out += "  " + cleanSystemText(d.fs);
    out += "  " + cleanSystemText(d.source.empty() ? std::string("-") : d.source);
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

}  // namespace volsum::machine
