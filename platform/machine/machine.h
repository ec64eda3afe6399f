#pragma once
// The one model of the machine's drives that every stand-in answers from: the Linux host by
// default, or a machine file named by VOLSUM_MACHINE (docs/machine-format.md). Stand-ins ask
// per drive letter. The model holds facts; what an interface answers from them is worked out by
// the stand-in of that interface.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volsum::machine {

/// Why a question about a drive gets no answer.
enum class FaultKind : std::uint8_t {
  None,      ///< it answers
  NoDrive,   ///< the letter has no drive (or the drive is not attached)
  NotReady,  ///< the drive does not answer: no medium, or no answer before the deadline
  Numbered,  ///< a fault a machine file gives by its number (Fault::number)
};

/// The outcome of one question about a drive: answered, or why not.
struct Fault {
  FaultKind kind = FaultKind::None;
  std::uint16_t number = 0;  ///< kind Numbered: the number the machine file gives (not 0)

  static constexpr Fault noDrive() { return Fault{FaultKind::NoDrive, 0}; }
  static constexpr Fault notReady() { return Fault{FaultKind::NotReady, 0}; }
  static constexpr Fault numbered(std::uint16_t n) { return Fault{FaultKind::Numbered, n}; }
  /// True when the question is not answered.
  explicit constexpr operator bool() const { return kind != FaultKind::None; }
  bool operator==(const Fault&) const = default;
};

/// How a drive is attached: a local file system, a remote (network) one, a character device, a
/// pseudo device, or not attached at all (the attach question fails, the others still answer).
enum class Attach : std::uint8_t { Local, Remote, CharDev, PseudoDev, None };

/// Allocation geometry: sectors of bytesPerSector bytes, grouped in units. Bytes per unit stay
/// below 2^32.
struct Geometry {
  std::uint16_t bytesPerSector = 512;
  std::uint32_t sectorsPerUnit = 0;
  std::uint32_t unitsTotal = 0;
  std::uint32_t unitsFree = 0;
};

/// The allocation question's answer: a geometry, or the fault (a volume without an answer in
/// time is not ready).
struct AllocationAnswer {
  Fault fault;
  Geometry geometry;
};

/// Which forms of the medium-identity question a drive answers: both forms, only the older
/// one, or neither.
enum class MediaForms : std::uint8_t { Both, OlderOnly, Neither };

/// The answers a machine file sets for a drive in place of what follows from its facts, kept
/// as the file gives them (machine-format.md names the keys); unset: the answering stand-in
/// derives the answer from the facts. What each one means is that stand-in's to say.
struct AnswerOverrides {
  std::optional<bool> remote;
  std::optional<std::uint8_t> removableCode;  ///< the removable question's answer byte
  std::optional<std::string> label;           ///< the short (8.3) label; "" = no label
  std::optional<MediaForms> mediaForms;
  std::optional<std::uint8_t> mediaFailCode;  ///< the answer byte of a refused identity question
  std::optional<std::string> fsType;          ///< at most 8 bytes
  std::optional<std::string> redirect;        ///< network name listed for the drive; "" = none
  std::optional<bool> extendedFree;
  /// The 16-bit free-space answer: sectors per unit, free units, bytes per sector, all units.
  std::optional<std::array<std::uint16_t, 4>> freeWords;
};

/// One drive letter's drive. Texts hold no control characters (the sources replace them).
struct Drive {
  char letter = 0;  ///< 'C' … 'Z'
  Attach attach = Attach::Local;
  Fault attachFault;  ///< the attach question fails (a machine file's fault)
  std::string fs;     ///< file-system driver name
  std::string data;   ///< attach data: for a remote drive, the remote resource
  std::string label;  ///< volume label, at most 11 bytes
  std::uint32_t serial = 0;
  bool removable = false;
  Fault labelFault;      ///< the label and serial question fails
  Fault removableFault;  ///< the removable-medium question fails
  Fault openFault;       ///< opening the drive as a device fails
  AnswerOverrides overrides;
  // Where the drive comes from on the host (empty for a machine file): for people, not for
  // the programs' own logic.
  std::string mountPoint;
  std::string source;
};

/// An entry of the network redirection list beyond those the drives imply.
struct Redirection {
  std::string local;      ///< "LPT1", "K:"
  std::string network;    ///< network name
  std::uint8_t type = 4;  ///< device type number as the file gives it: 3 printer, 4 disk
};

/// Machine-wide facts.
struct MachineInfo {
  std::string description;
  bool longNames = false;                 ///< the long-file-name interface is present
  bool extendedFree = false;              ///< drives answer the extended free-space question
  std::vector<Redirection> redirections;  ///< after the drives' own entries, in order
};

/// The model. One instance per process (processMachine()); used from one thread.
class Machine {
 public:
  virtual ~Machine() = default;
  /// Brings the model up to date; called when a survey starts (a changed machine file is
  /// re-read, the host's mount table is read again).
  virtual void refresh() = 0;
  /// Whether the source changed since the last refresh, as far as a cheap look tells (no
  /// survey): the host's mount table, a machine file's stamp. A machine asked over the network
  /// answers false: it is asked at refresh only. Asked often (a dialog's timer).
  virtual bool sourceChanged() { return false; }
  virtual const MachineInfo& info() const = 0;
  /// The drive behind a letter, or nullptr when the letter has no drive (or is outside C–Z).
  virtual const Drive* drive(char letter) const = 0;
  /// The allocation question for a letter. On the host this may wait, at most until the
  /// deadline, and then answers not ready. A letter without a drive answers Fault::noDrive().
  virtual AllocationAnswer allocation(char letter) = 0;
  /// Lines for people saying what the drives stand for (on the host which volume each letter
  /// is; for a machine file its description). Code-page text without control characters.
  virtual std::vector<std::string> mapLines() const = 0;
  /// The other machine whose drives these are, as the window's title names it ("server:9100";
  /// code-page text without control characters); "" for this host and for a machine file.
  virtual std::string otherMachine() const { return {}; }
  /// The command that lists every drive in full where mapLines() may be cut short ("": none).
  virtual std::string mapCommand() const { return {}; }
  /// How many changed versions of the model's source were refused so far (a machine file
  /// keeps its last good model), and the line refusing the last one ("" when it was read).
  virtual int refusals() const { return 0; }
  virtual std::string lastRefusal() const { return {}; }
  /// What a refused version is of, as the desktop names it: "file" (a machine file), "answer"
  /// (another machine's metrics).
  virtual std::string refusedSource() const { return "file"; }
  /// The machine as a title names it, with the age of its figures where its source knows it
  /// ("web1:9100, scraped 12 s ago"); otherMachine() where the source knows no age.
  virtual std::string displayName() const { return otherMachine(); }
};

/// Opens the process's machine, once (later calls change nothing): the file named by
/// VOLSUM_MACHINE when set, else the Linux host. A machine file that cannot be used is
/// refused: the one line the program is to report, nothing printed. std::nullopt: opened.
const std::optional<std::string>& openProcessMachine();
/// The process's machine, opened on first use. A refused machine file is the program's main
/// to report (openProcessMachine); one reaching here is a fault: the line, then abort.
Machine& processMachine();

}  // namespace volsum::machine
