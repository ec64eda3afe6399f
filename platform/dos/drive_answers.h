#pragma once
// How a drive answers the DOS services: worked out from the machine model's facts about the
// drive, with the answers a machine file sets in their place (its [drive.X.dos] table).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"

namespace volsum::dos {

/// The AX=440Dh (Get Media ID) behaviour of a drive: answers category 48h and 08h, only 08h,
/// or neither.
enum class MediaId : std::uint8_t { Category48, Category08Only, None };

/// A drive's DOS answers, every value resolved.
struct DriveAnswers {
  std::optional<bool> remote;       ///< AX=4409h: DX bit 12; nullopt = the call fails (carry)
  std::uint8_t removableAl = 1;     ///< AX=4408h: AL
  bool removableCarry = false;      ///< AX=4408h: carry set with that AL
  std::string label;                ///< AH=4Eh attribute 08h: the 8.3 name; "" = not found
  MediaId mediaId = MediaId::None;  ///< AX=440Dh behaviour
  std::uint8_t mediaIdAl = 1;       ///< AL of a failing AX=440Dh call
  std::string fsType;               ///< media-ID file-system type, at most 8 bytes
  std::string redirect;             ///< AX=5F02h network name of this drive; "" = no entry
  bool extendedFree = false;        ///< AX=7303h answers for this drive
  std::optional<std::array<std::uint16_t, 4>> free16;  ///< AH=36h [AX,BX,CX,DX]; nullopt = default
  // The default AH=36h answer is not resolved here: the services derive it from the allocation
  // geometry at the time of the call, as [sectorsPerUnit, min(unitsFree, 65535),
  // bytesPerSector, min(unitsTotal, 65535)], or AX=FFFFh for a letter without a drive. A
  // machine file only gives a drive more than 65535 sectors per unit together with free16;
  // a host volume may have larger units, and the services then answer 65535 in AX.
};

/// The 8.3 form of a volume label: a '.' after the eighth character of a longer label.
std::string labelAs83(const std::string& label);

/// The AX=5F02h network name of a drive (as answersOf gives it): "" when it has no entry.
/// The redirection list asks it of every drive for every entry: it builds no other answer.
std::string_view redirectOf(const machine::Drive& drive);

/// The DOS answers of a drive: the machine file's overrides where given, else what the drive's
/// facts and the machine's imply.
DriveAnswers answersOf(const machine::Drive& drive, const machine::MachineInfo& info);

}  // namespace volsum::dos
