/*
 * Turns a drive's facts and the machine's info into the resolved answers the DOS services give.
 * For each answer an override wins if it is present, even when it is empty or zero; otherwise the
 * drive's attachment, label or type decides, or a default. Nothing is cached or changed, so a call
 * reflects the model as it stands.
 */
#include "platform/dos/drive_answers.h"

namespace volsum::dos {
namespace {

MediaId mediaIdOf(machine::MediaForms forms) {
  switch (forms) {
    case machine::MediaForms::Both:
      return MediaId::Category48;
    case machine::MediaForms::OlderOnly:
      return MediaId::Category08Only;
    case machine::MediaForms::Neither:
      break;
  }
  return MediaId::None;
}

}  // namespace

// "DATADISK123" becomes "DATADISK.123"; eight characters or fewer come back unchanged.
std::string labelAs83(const std::string& label) {
  if (label.size() <= 8) return label;
  std::string out;
  out.reserve(label.size() + 1);
  out.append(label, 0, 8).push_back('.');
  out.append(label, 8);
  return out;
}

// The view points into the drive's own strings, so it is valid only while they live unchanged. An
// empty override hides a remote drive's data.
std::string_view redirectOf(const machine::Drive& drive) {
  if (drive.overrides.redirect) return *drive.overrides.redirect;
  return drive.attach == machine::Attach::Remote ? std::string_view(drive.data)
                                                 : std::string_view();
}

DriveAnswers answersOf(const machine::Drive& drive, const machine::MachineInfo& info) {
  using machine::Attach;
  const machine::AnswerOverrides& given = drive.overrides;
  DriveAnswers dos;
  const bool remote = drive.attach == Attach::Remote;
  if (given.remote) {
    dos.remote = given.remote;
  } else if (drive.attach == Attach::None) {
    dos.remote = std::nullopt;  // AX=4409h fails with the carry set
  } else {
    dos.remote = remote;
  }
  // A given code also clears the carry, even on a remote drive.
  if (given.removableCode) {
    dos.removableAl = *given.removableCode;
    dos.removableCarry = false;
  } else if (remote) {
    dos.removableAl = 1;
    dos.removableCarry = true;
  } else {
    dos.removableAl = drive.removable ? 0 : 1;
    dos.removableCarry = false;
  }
  // An override label is used as written, with no dot inserted.
  dos.label = given.label ? *given.label : labelAs83(drive.label);
  if (given.mediaForms) {
    dos.mediaId = mediaIdOf(*given.mediaForms);
  } else {
    dos.mediaId = drive.attach == Attach::Local ? MediaId::Category48 : MediaId::None;
  }
  dos.mediaIdAl = given.mediaFailCode.value_or(1);
  // The media-ID record holds eight characters; a longer driver name is cut there.
  dos.fsType = given.fsType ? *given.fsType : drive.fs.substr(0, 8);
  dos.redirect = std::string(redirectOf(drive));
  dos.extendedFree = given.extendedFree.value_or(info.extendedFree);
  dos.free16 = given.freeWords;
  return dos;
}

}  // namespace volsum::dos
