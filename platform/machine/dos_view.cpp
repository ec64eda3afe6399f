/*
 * Fills in how a drive answers the DOS services, field by field: a value given as an override
 * wins, else a default is derived from the drive or the machine. The drive's other fields must be
 * set before, as the defaults read them.
 */
#include "platform/machine/dos_view.h"

namespace volsum::machine {

// Nothing is cut: "ABCDEFGHIJK" becomes "ABCDEFGH.IJK".
std::string labelAs83(const std::string& label) {
  if (label.size() <= 8) return label;
  return label.substr(0, 8) + "." + label.substr(8);
}

void resolveDosView(Drive& drive, const DosOverrides& given, const MachineInfo& info) {
  DosView& dos = drive.dos;
  // Taken from the attachment alone, so overriding dos.remote does not alter the removable and
  // redirect defaults below.
  const bool remote = drive.attach == Attach::Remote;
  if (given.remote) {
    dos.remote = given.remote;
  } else if (drive.attach == Attach::None) {
    dos.remote = std::nullopt;  // AX=4409h fails with the carry set
  } else {
    dos.remote = remote;
  }
  // A given AL also clears the carry, even on a remote drive.
  if (given.removableAl) {
    dos.removableAl = *given.removableAl;
    dos.removableCarry = false;
  } else if (remote) {
    dos.removableAl = 1;
    dos.removableCarry = true;
  } else {
    dos.removableAl = drive.removable ? 0 : 1;
    dos.removableCarry = false;
  }
  dos.label = given.label ? *given.label : labelAs83(drive.label);
  if (given.mediaId) {
    dos.mediaId = *given.mediaId;
  } else {
    dos.mediaId = drive.attach == Attach::Local ? MediaId::Category48 : MediaId::None;
  }
  dos.mediaIdAl = given.mediaIdAl.value_or(1);
  // The media-ID record holds eight characters; a longer driver name is cut there.
  dos.fsType = given.fsType ? *given.fsType : drive.fs.substr(0, 8);
  if (given.redirect) {
    dos.redirect = *given.redirect;
  } else {
    dos.redirect = remote ? drive.data : std::string();
  }
  dos.extendedFree = given.extendedFree.value_or(info.dosExtendedFree);
  dos.free16 = given.free16;
}

}  // namespace volsum::machine
