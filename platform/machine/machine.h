#pragma once
// The one model of the machine's drives that every stand-in answers from: the Linux host by
// default, or a machine file named by VOLSUM_MACHINE (docs/machine-format.md). Stand-ins ask
// per drive letter.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volsum::machine {

/// OS/2 result codes the model answers with (0 is success).
inline constexpr std::uint16_t kErrorPathNotFound = 3;
inline constexpr std::uint16_t kErrorTooManyOpenFiles = 4;
inline constexpr std::uint16_t kErrorInvalidDrive = 15;
inline constexpr std::uint16_t kErrorNotReady = 21;

/// What the file-system attach query answers: iType 3, 4, 1, 2, or a failing query.
enum class Attach : std::uint8_t { Local, Remote, CharDev, PseudoDev, None };

/// Allocation geometry as the FSIL_ALLOC query reports it. Bytes per unit stay below 2^32.
struct Geometry {
  std::uint16_t bytesPerSector = 512;
  std::uint32_t sectorsPerUnit = 0;
  std::uint32_t unitsTotal = 0;
  std::uint32_t unitsFree = 0;
};

/// The allocation query's answer: error 0 and a geometry, or a non-zero OS/2 code (21 not ready).
struct AllocationAnswer {
  std::uint16_t error = 0;
  Geometry geometry;
};

/// The AX=440Dh (Get Media ID) behaviour of a drive.
enum class MediaId : std::uint8_t { Category48, Category08Only, None };

/// How a drive answers the DOS services, every value already resolved to what DOS answers
/// (machine-file defaults applied, see machine-format.md `[drive.X.dos]`).
struct DosView {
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
  // The default AH=36h answer is not resolved here: the DOS stand-in derives it from
  // Machine::allocation() at the time of the call, as [sectorsPerUnit, min(unitsFree, 65535),
  // bytesPerSector, min(unitsTotal, 65535)], or AX=FFFFh for a letter without a drive. A
  // machine file only gives a drive more than 65535 sectors per unit together with free16;
  // a host volume may have larger units, and the DOS stand-in then answers 65535 in AX.
};

/// One drive letter's drive. Texts hold no control characters (the sources replace them).
struct Drive {
  char letter = 0;  ///< 'C' … 'Z'
  Attach attach = Attach::Local;
  std::uint16_t attachError = 0;  ///< non-zero: the attach query fails with this code
  std::string fs;                 ///< file-system driver name (szFSDName)
  std::string data;               ///< attach data (rgFSAData)
  std::string label;              ///< volume label, at most 11 bytes
  std::uint32_t serial = 0;
  bool removable = false;
  std::uint16_t labelError = 0;  ///< non-zero: FSIL_VOLSER fails with this code
  std::uint16_t ioctlError = 0;  ///< non-zero: DSK_BLOCKREMOVABLE fails with this code
  std::uint16_t openError = 0;   ///< non-zero: the 16-bit DosOpen of the drive fails
  DosView dos;
  // Where the drive comes from on the host (empty for a machine file): for people, not for
  // the programs' own logic.
  std::string mountPoint;
  std::string source;
};

/// An entry of the DOS redirection list beyond those the drives imply.
struct Redirection {
  std::string local;      ///< "LPT1", "K:"
  std::string network;    ///< network name
  std::uint8_t type = 4;  ///< BL: 3 printer, 4 disk
};

/// Machine-wide facts.
struct MachineInfo {
  std::string description;
  bool dosLongNames = false;              ///< AX=71A0h answers
  bool dosExtendedFree = false;           ///< default of DosView::extendedFree
  std::vector<Redirection> redirections;  ///< after the drives' own entries, in order
};

/// The model. One instance per process (processMachine()); used from one thread.
class Machine {
 public:
  virtual ~Machine() = default;
  /// Brings the model up to date; called when a survey starts (a changed machine file is
  /// re-read, the host's mount table is read again).
  virtual void refresh() = 0;
  virtual const MachineInfo& info() const = 0;
  /// The drive behind a letter, or nullptr when the letter has no drive (or is outside C–Z).
  virtual const Drive* drive(char letter) const = 0;
  /// The allocation query for a letter. On the host this may wait, at most until the deadline,
  /// and then answers kErrorNotReady. A letter without a drive answers kErrorInvalidDrive.
  virtual AllocationAnswer allocation(char letter) = 0;
};

/// Opens the process's machine, once (later calls change nothing): the file named by
/// VOLSUM_MACHINE when set, else the Linux host. A machine file that cannot be used is
/// refused: the one line the program is to report, nothing printed. std::nullopt: opened.
const std::optional<std::string>& openProcessMachine();
/// The process's machine, opened on first use. A refused machine file is the program's main
/// to report (openProcessMachine); one reaching here is a fault: the line, then abort.
Machine& processMachine();

}  // namespace volsum::machine
