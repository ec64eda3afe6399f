#pragma once
// How a drive answers the DOS services when nothing overrides it: the defaults of the machine
// format's [drive.X.dos] table, shared by machine files and the host.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/machine/machine.h"

namespace volsum::machine {

/// The [drive.X.dos] keys a machine file gave; nullopt = the default applies.
struct DosOverrides {
  std::optional<bool> remote;
  std::optional<std::uint8_t> removableAl;
  std::optional<std::string> label;
  std::optional<MediaId> mediaId;
  std::optional<std::uint8_t> mediaIdAl;
  std::optional<std::string> fsType;
  std::optional<std::string> redirect;
  std::optional<bool> extendedFree;
  std::optional<std::array<std::uint16_t, 4>> free16;
};

/// The 8.3 form of a volume label: a '.' after the eighth character of a longer label.
std::string labelAs83(const std::string& label);

/// Resolves drive.dos from the drive's own keys, the overrides and the machine's facts.
/// The AH=36h answer stays nullopt unless given: the DOS stand-in derives it from the
/// allocation geometry.
void resolveDosView(Drive& drive, const DosOverrides& given, const MachineInfo& info);

}  // namespace volsum::machine
