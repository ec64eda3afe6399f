/*
 * Answers the drive queries, drive handles, error mode and beeps behind the control-program calls.
 * A device name or drive number becomes a letter, the letter selects a drive of the machine
 * callsMachine() picks, and the query checks the fault recorded for it before filling its outputs,
 * which stay untouched on failure. Faults become result codes in resultOf and pass through
 * hardError, which may show a prompt. Handles, pop-up switches and hooks live in one process-wide
 * state, so a change made through one call is seen by the next. The write functions lay finished
 * answers out as bytes.
 */
#include "platform/doscalls/drive_queries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/doscalls/doscalls.h"

namespace volsum::doscalls {
namespace {

using machine::Attach;
using machine::Drive;

struct ProcessState {
  bool hardErrorPopups = true;
  bool exceptionPopups = true;
  unsigned prompts = 0;
  std::map<USHORT, char> handles;  ///< open drive handles → letter
  // Where openDrive starts looking for a free number; the number itself may be in use.
  USHORT nextHandle = 10;
  // Null stands for terminalBeep, chosen in beep() at each tone.
  BeepSink sink = nullptr;
  DriveHandleObserver handleObserver = nullptr;
};

// Built at the first call, so it is ready even for code that runs during static initialisation.
ProcessState& state() {
  static ProcessState s;
  return s;
}

machine::Machine* gCallsMachine = nullptr;  ///< the machine set in place of the process's

// Also ensures that openDrive's search ends: 20 handles can't fill the numbers 10 to 0xFFFE.
constexpr std::size_t kMaxOpenDrives = 20;

// Shifts make the byte order independent of the host, and out needs no alignment: 0x12345678
// becomes 78 56 34 12.
void writeLe32(BYTE* out, ULONG value) {
  for (int k = 0; k < 4; ++k) out[k] = static_cast<BYTE>(value >> (8 * k));
}

void writeLe16(BYTE* out, USHORT value) {
  out[0] = static_cast<BYTE>(value);
  out[1] = static_cast<BYTE>(value >> 8);
}

// Pitch and length are ignored. Without a controlling terminal the open fails and the tone is
// silently dropped; O_NONBLOCK keeps a stalled terminal from holding up the caller.
void terminalBeep(ULONG, ULONG) {
  const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  const char bel = '\a';
  const ssize_t written = ::write(fd, &bel, 1);
  (void)written;
  ::close(fd);
}

USHORT iTypeOf(Attach attach) {
  switch (attach) {
    case Attach::Local:
      return FSAT_LOCALDRV;
    case Attach::Remote:
      return FSAT_REMOTEDRV;
    case Attach::CharDev:
      return FSAT_CHARDEV;
    case Attach::PseudoDev:
      return FSAT_PSEUDODEV;
    case Attach::None:
      break;
  }
  return 0;
}

}  // namespace

APIRET resultOf(const machine::Fault& fault) {
  switch (fault.kind) {
    case machine::FaultKind::None:
      return NO_ERROR;
    case machine::FaultKind::NoDrive:
      return ERROR_INVALID_DRIVE;
    case machine::FaultKind::NotReady:
      return ERROR_NOT_READY;
    case machine::FaultKind::Numbered:
      break;
  }
  return fault.number;
}

machine::Machine& callsMachine() {
  return gCallsMachine != nullptr ? *gCallsMachine : machine::processMachine();
}

bool callsMachineChanged() { return callsMachine().sourceChanged(); }

// The empty answer is static because a reference to it is returned. With a machine set, the
// process's own is not opened here.
const std::optional<std::string>& openCallsMachine() {
  static const std::optional<std::string> none;
  return gCallsMachine != nullptr ? none : machine::openProcessMachine();
}

void setCallsMachine(machine::Machine* model) { gCallsMachine = model; }

// Remembers the machine set before, possibly null, so nested objects must end in reverse order of
// creation.
ScopedCallsMachine::ScopedCallsMachine(machine::Machine& model) : previous_(gCallsMachine) {
  gCallsMachine = &model;
}

ScopedCallsMachine::~ScopedCallsMachine() { gCallsMachine = previous_; }

// The tests run left to right and stop at the first NUL, so a short name is never read past its
// end. "c:" gives 'C'; "C" and "C:\" give 0.
char letterOfDeviceName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[1] != ':' || name[2] != '\0') return 0;
  const char c = name[0];
  if (c >= 'A' && c <= 'Z') return c;
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return 0;
}

char letterOfDriveNumber(ULONG number) {
  if (number == 0) return 'C';
  if (number > 26) return 0;
  return static_cast<char>('A' + number - 1);
}

// Decides by code, not fault kind, so a numbered fault of 21 prompts too.
APIRET hardError(APIRET code, char letter) {
  if (code == ERROR_NOT_READY && state().hardErrorPopups) {
    // The system would stop here and ask the user; this stand-in shows the prompt on stderr
    // and answers Fail, so the call returns the error.
    ++state().prompts;
    std::fprintf(stderr,
                 "hard-error prompt: SYS0021: the drive %c: is not ready (Retry, Abort, Fail: "
                 "Fail)\n",
                 letter != 0 ? letter : '?');
    std::fflush(stderr);
  }
  return code;
}

APIRET queryAttach(const char* deviceName, AttachAnswer& answer) {
  const char letter = letterOfDeviceName(deviceName);
  if (letter == 0) return ERROR_INVALID_DRIVE;
  // Every survey begins with the attach query of C:; the model is brought up to date there.
  if (letter == 'C') callsMachine().refresh();
  // Looked up after the refresh, so that the answer describes the updated model.
  const Drive* drive = callsMachine().drive(letter);
  if (drive == nullptr) return ERROR_INVALID_DRIVE;
  if (drive->attachFault) return hardError(resultOf(drive->attachFault), letter);
  if (drive->attach == Attach::None) return ERROR_INVALID_DRIVE;
  answer.iType = iTypeOf(drive->attach);
  answer.name = std::string(1, letter) + ":";
  answer.fsd = drive->fs;
  answer.data = drive->data;
  return NO_ERROR;
}

APIRET queryAllocation(char letter, machine::Geometry& geometry) {
  // Letter 0, the mark of an unusable name or number, is refused here together with A and B.
  if (letter < 'C' || letter > 'Z') return ERROR_INVALID_DRIVE;
  const machine::AllocationAnswer answer = callsMachine().allocation(letter);
  if (answer.fault) return hardError(resultOf(answer.fault), letter);
  geometry = answer.geometry;
  return NO_ERROR;
}

APIRET queryVolser(char letter, ULONG& serial, std::string& label) {
  const Drive* drive = letter >= 'C' ? callsMachine().drive(letter) : nullptr;
  if (drive == nullptr) return ERROR_INVALID_DRIVE;
  if (drive->labelFault) return hardError(resultOf(drive->labelFault), letter);
  serial = drive->serial;
  label = drive->label.substr(0, 11);
  return NO_ERROR;
}

APIRET queryRemovable(char letter, BYTE& answer) {
  const Drive* drive = letter >= 'C' ? callsMachine().drive(letter) : nullptr;
  if (drive == nullptr) return ERROR_INVALID_DRIVE;
  if (drive->removableFault) return hardError(resultOf(drive->removableFault), letter);
  if (drive->attach == Attach::Remote) return ERROR_NOT_SUPPORTED;
  answer = drive->removable ? 0 : 1;
  return NO_ERROR;
}

// The drive's own errors come before the handle limit, so a missing drive reports 15 even when 20
// handles are open.
APIRET openDrive(char letter, USHORT& handle) {
  const Drive* drive = letter >= 'C' ? callsMachine().drive(letter) : nullptr;
  if (drive == nullptr) return ERROR_INVALID_DRIVE;
  if (drive->openFault) return hardError(resultOf(drive->openFault), letter);
  if (drive->attach == Attach::Remote) return ERROR_NOT_SUPPORTED;
  ProcessState& s = state();
  if (s.handles.size() >= kMaxOpenDrives) return ERROR_TOO_MANY_OPEN_FILES;
  // Numbers move upward, so a closed handle's number is not reused at once. After 0xFFFE the
  // search skips 0xFFFF, wraps to 0 and climbs back to 10.
  while (s.handles.count(s.nextHandle) != 0 || s.nextHandle == 0xFFFF || s.nextHandle < 10) {
    s.nextHandle = static_cast<USHORT>(s.nextHandle + 1);
  }
  handle = s.nextHandle;
  s.handles[handle] = letter;
  s.nextHandle = static_cast<USHORT>(s.nextHandle + 1);
  if (s.handleObserver != nullptr) s.handleObserver(letter, true, handle);
  return NO_ERROR;
}

char letterOfHandle(ULONG handle) {
  // Checked before narrowing; otherwise 0x1000A would pass for handle 10.
  if (handle > 0xFFFF) return 0;
  const auto it = state().handles.find(static_cast<USHORT>(handle));
  return it == state().handles.end() ? 0 : it->second;
}

APIRET closeDrive(ULONG handle) {
  ProcessState& s = state();
  const auto it = handle > 0xFFFF ? s.handles.end() : s.handles.find(static_cast<USHORT>(handle));
  if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
  // Copied first, because erasing the entry invalidates the iterator and the observer still needs
  // the letter.
  const char letter = it->second;
  s.handles.erase(it);
  if (s.handleObserver != nullptr) s.handleObserver(letter, false, static_cast<USHORT>(handle));
  return NO_ERROR;
}

// Writes exactly 18 bytes, field by field, so the padding of the 32-bit structure is not touched
// and both layouts can share it.
void writeAllocation(BYTE* out, const machine::Geometry& geometry) {
  writeLe32(out + 0, 0);  // idFileSystem
  writeLe32(out + 4, geometry.sectorsPerUnit);
  writeLe32(out + 8, geometry.unitsTotal);
  writeLe32(out + 12, geometry.unitsFree);
  writeLe16(out + 16, geometry.bytesPerSector);
}

void writeVolser(BYTE* out, ULONG serial, const std::string& label) {
  writeLe32(out, serial);
  const std::size_t length = std::min<std::size_t>(label.size(), 11);
  out[4] = static_cast<BYTE>(length);
  // Clearing all 12 text bytes first leaves the label NUL-terminated even at 11 characters. "DATA"
  // gives length 4, the text at bytes 5 to 8 and zeros up to byte 16.
  std::memset(out + 5, 0, 12);
  std::memcpy(out + 5, label.data(), length);
}

bool setErrorMode(ULONG flags) {
  // Unknown bits are refused before either switch changes. The two bits have opposite senses: 0
  // turns hard-error pop-ups off and exception pop-ups on, 3 does the reverse.
  if ((flags & ~(FERR_ENABLEHARDERR | FERR_DISABLEEXCEPTION)) != 0) return false;
  state().hardErrorPopups = (flags & FERR_ENABLEHARDERR) != 0;
  state().exceptionPopups = (flags & FERR_DISABLEEXCEPTION) == 0;
  return true;
}

APIRET beep(ULONG frequency, ULONG duration) {
  if (frequency < 37 || frequency > 32767) return ERROR_INVALID_FREQUENCY;
  BeepSink sink = state().sink != nullptr ? state().sink : terminalBeep;
  sink(frequency, duration);
  return NO_ERROR;
}

void setBeepSink(BeepSink sink) { state().sink = sink; }
bool hardErrorPopupsEnabled() { return state().hardErrorPopups; }
unsigned hardErrorPromptCount() { return state().prompts; }
std::size_t openDriveHandles() { return state().handles.size(); }

void setDriveHandleObserver(DriveHandleObserver observer) { state().handleObserver = observer; }

}  // namespace volsum::doscalls
