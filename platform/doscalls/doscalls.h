#pragma once
// The 32-bit control-program calls the programs make, answering from the process's machine
// model. Answer structures are byte-exact: the programs read them at raw offsets.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/doscalls/os2_types.h"
#include "platform/machine/machine.h"

/// The attach answer: four words, then szName, szFSDName and rgFSAData back to back, each
/// NUL-terminated: szFSDName at cbName + 9, rgFSAData at cbName + cbFSDName + 10. cbFSAData
/// counts the attach data without its NUL.
struct FSQBUFFER2 {
  USHORT iType;
  USHORT cbName;
  USHORT cbFSDName;
  USHORT cbFSAData;
  UCHAR szName[1];
  UCHAR szFSDName[1];
  UCHAR rgFSAData[1];
};
static_assert(offsetof(FSQBUFFER2, szName) == 8);

/// The FSIL_ALLOC answer: 18 bytes of fields (20 with the structure's padding).
struct FSALLOCATE {
  ULONG idFileSystem;
  ULONG cSectorUnit;
  ULONG cUnit;
  ULONG cUnitAvail;
  USHORT cbSector;
};
static_assert(sizeof(FSALLOCATE) == 20 && offsetof(FSALLOCATE, cbSector) == 16);

/// The FSIL_VOLSER answer: the serial number, then the label (17 bytes, 20 with padding).
struct FSINFO {
  ULONG ulVSN;
  VOLUMELABEL vol;
};
static_assert(sizeof(FSINFO) == 20 && offsetof(FSINFO, vol) == 4);

/// Bytes a buffer must offer for each answer (shorter: ERROR_BUFFER_OVERFLOW).
inline constexpr ULONG kAllocAnswerBytes = 18;
inline constexpr ULONG kVolserAnswerBytes = 17;

/// Attach data of a drive ("C:") at level FSAIL_QUERYNAME (the ordinal is then unused).
/// *pcbBuffLength: in, the buffer's size; out, the bytes written. Too small: 111, nothing
/// written. No drive: 15 (or the drive's attach fault). A query for C: refreshes the machine
/// model first: it opens every survey.
APIRET DosQueryFSAttach(PCSZ pszDeviceName, ULONG ulOrdinal, ULONG ulFSAInfoLevel,
                        FSQBUFFER2* pfsqb, PULONG pcbBuffLength);

/// File-system information of drive disknum (1 = A:, 0 = the current drive, C:):
/// FSIL_ALLOC writes an FSALLOCATE (idFileSystem 0), FSIL_VOLSER an FSINFO.
APIRET DosQueryFSInfo(ULONG disknum, ULONG infolevel, PVOID pBuf, ULONG cbBuf);

/// IOCTL_DISK / DSK_BLOCKREMOVABLE: data byte 0 removable, 1 fixed. With hDevice -1 the
/// parameter packet {command 0, unit (0 = A:)} names the drive; otherwise a drive handle from
/// the 16-bit DosOpen does. In/out lengths are set to 2 and 1.
APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams, ULONG cbParmLenMax,
                   PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax, PULONG pcbDataLen);

/// Switches the process's hard-error (bit 0 set: on) and exception (bit 1 set: off) pop-ups.
/// Other bits: ERROR_INVALID_PARAMETER.
APIRET DosError(ULONG error);

/// Sounds a tone through the beep sink; frequency 37 … 32767 Hz, else ERROR_INVALID_FREQUENCY.
APIRET DosBeep(ULONG frequency, ULONG duration);

namespace volsum::doscalls {

/// Makes the calls answer from model (tests) for the object's lifetime, then from the one
/// before; without one they answer from machine::processMachine().
class ScopedCallsMachine {
 public:
  explicit ScopedCallsMachine(machine::Machine& model);
  ~ScopedCallsMachine();
  ScopedCallsMachine(const ScopedCallsMachine&) = delete;
  ScopedCallsMachine& operator=(const ScopedCallsMachine&) = delete;

 private:
  machine::Machine* previous_;
};

/// Opens the machine the calls answer from: std::nullopt when they can answer (or a test's
/// machine is set), else the line refusing the process's machine file, for main to report.
const std::optional<std::string>& openCallsMachine();
/// The machine the calls answer from: the one set, else machine::processMachine().
machine::Machine& callsMachine();
/// Whether the machine the calls answer from changed since its last survey, by a cheap look
/// (the host's mount table, a machine file's stamp); a remote machine never says so.
bool callsMachineChanged();
/// Makes the calls answer from model (nullptr: from the process's machine again); the model
/// must outlive its use.
void setCallsMachine(machine::Machine* model);

/// Where DosBeep's tones go. The default writes BEL to the controlling terminal, if any.
using BeepSink = void (*)(ULONG hz, ULONG ms);
/// Installs sink (nullptr: the default again).
void setBeepSink(BeepSink sink);

/// Whether hard errors currently show the system's prompt (DosError state; on at start).
bool hardErrorPopupsEnabled();
/// Hard-error prompts shown so far in this process (each also written to stderr as a line
/// beginning "hard-error prompt:").
unsigned hardErrorPromptCount();
/// Drive handles opened by the 16-bit DosOpen and not yet closed.
std::size_t openDriveHandles();
/// Told of every drive handle opened (true) or closed (false), with its letter: for tests that
/// follow the 16-bit survey's opens and closes. nullptr: nobody is told.
using DriveHandleObserver = void (*)(char letter, bool opened, USHORT handle);
void setDriveHandleObserver(DriveHandleObserver observer);

}  // namespace volsum::doscalls
