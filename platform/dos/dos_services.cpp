#include "platform/dos/dos_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/dos/dos_records.h"
#include "platform/dos/drive_answers.h"

namespace volsum::dos {
namespace {

// DOS paths are at most 260 bytes; a longer run without a terminator is not a path.
constexpr std::size_t kMaxPath = 260;
// A handler that keeps answering Retry gets this many more attempts before the call fails.
constexpr int kMaxRetries = 3;

std::string readAsciz(const std::uint8_t* at) {
  std::string s;
  if (at == nullptr) return s;
  for (std::size_t n = 0; n < kMaxPath && at[n] != 0; ++n) s.push_back(static_cast<char>(at[n]));
  return s;
}

// Writes text as ASCIZ into size bytes, cut so that the terminator fits.
void writeAsciz(std::uint8_t* at, std::size_t size, std::string_view text) {
  if (at == nullptr || size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  if (n != 0) std::memcpy(at, text.data(), n);
  at[n] = 0;
}

// Writes text blank-filled (and cut) to exactly width bytes.
void writeBlankFilled(std::uint8_t* at, std::size_t width, const std::string& text) {
  std::memset(at, ' ', width);
  std::memcpy(at, text.data(), std::min(text.size(), width));
}

// The drive letter a path names ("X:..."), or the current drive C: for a relative path.
char letterOfPath(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') {
    const char c = path[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return 'C';
}

void fail(Registers& r, std::uint16_t error) {
  r.ax = error;
  r.carry = true;
}

void succeed(Registers& r) { r.carry = false; }

// The DOS error of a fault other than not ready: a machine file's number is taken as it
// stands.
std::uint16_t errorOf(const machine::Fault& fault) {
  if (fault.kind == machine::FaultKind::Numbered) return fault.number;
  if (fault.kind == machine::FaultKind::NotReady) return kErrorNotReady;
  return kErrorInvalidDrive;
}

std::uint16_t clamp16(std::uint32_t v) { return static_cast<std::uint16_t>(std::min(v, 0xFFFFu)); }

}  // namespace

char driveLetterOf(std::uint8_t driveNumber) {
  if (driveNumber == 0) return 'C';
  if (driveNumber > 26) return 0;
  return static_cast<char>('A' + driveNumber - 1);
}

DosServices::DosServices(machine::Machine& machine, AnswerRule rule)
    : machine_(machine), rule_(std::move(rule)), dta_(defaultDta_.data()) {}

void DosServices::int21h(Registers& r) {
  switch (highByte(r.ax)) {
    case 0x1A:
      return setDta(r);
    case 0x36:
      return freeSpace(r);
    case 0x4E:
      return findFirst(r);
    default:
      break;
  }
  switch (r.ax) {
    case 0x4408:
      return removable(r);
    case 0x4409:
      return remote(r);
    case 0x440D:
      return mediaId(r);
    case 0x5F02:
      return redirection(r);
    case 0x7303:
      return extendedFree(r);
    case 0x71A0:
      return volumeInformation(r);
    default:
      return fail(r, kErrorInvalidFunction);
  }
}

void DosServices::setDta(Registers& r) {
  dta_ = r.ds != nullptr ? r.ds + r.dx : defaultDta_.data();
}

void DosServices::findFirst(Registers& r) {
  if (r.ds == nullptr) return fail(r, kErrorPathNotFound);
  const char letter = letterOfPath(readAsciz(r.ds + r.dx));
  const machine::Drive* d = machine_.drive(letter);
  if (d == nullptr) return fail(r, kErrorPathNotFound);
  if (notReady(letter)) return fail(r, kErrorNotReady);
  const DriveAnswers dos = answers(*d);
  // Files are not modelled: only the volume label can be found.
  if ((r.cx & kAttributeVolumeLabel) == 0 || dos.label.empty()) {
    return fail(r, kErrorNoMoreFiles);
  }
  std::memset(dta_, 0, kDtaSize);
  dta_[kDtaAttributeOffset] = static_cast<std::uint8_t>(kAttributeVolumeLabel);
  writeAsciz(dta_ + kDtaNameOffset, kDtaNameSize, dos.label);
  r.ax = 0;
  succeed(r);
}

void DosServices::freeSpace(Registers& r) {
  const char letter = driveLetterOf(lowByte(r.dx));
  const machine::Drive* d = machine_.drive(letter);
  if (d == nullptr) {
    r.ax = kFreeSpaceInvalidDrive;
    return;
  }
  machine::Geometry g;
  const std::uint16_t error = allocation(letter, g);
  if (error == kErrorNotReady) {
    r.ax = kFreeSpaceInvalidDrive;
    return;
  }
  if (const DriveAnswers dos = answers(*d); dos.free16) {
    const auto& f = *dos.free16;
    r.ax = f[0];
    r.bx = f[1];
    r.cx = f[2];
    r.dx = f[3];
    return;
  }
  if (error != 0) {
    r.ax = kFreeSpaceInvalidDrive;
    return;
  }
  r.ax = clamp16(g.sectorsPerUnit);
  r.bx = clamp16(g.unitsFree);
  r.cx = g.bytesPerSector;
  r.dx = clamp16(g.unitsTotal);
}

void DosServices::removable(Registers& r) {
  const machine::Drive* d = machine_.drive(driveLetterOf(lowByte(r.bx)));
  if (d == nullptr) return fail(r, kErrorInvalidDrive);
  const DriveAnswers dos = answers(*d);
  r.ax = dos.removableAl;
  r.carry = dos.removableCarry;
}

void DosServices::remote(Registers& r) {
  const machine::Drive* d = machine_.drive(driveLetterOf(lowByte(r.bx)));
  if (d == nullptr) return fail(r, kErrorInvalidDrive);
  const DriveAnswers dos = answers(*d);
  if (!dos.remote.has_value()) return fail(r, kErrorInvalidDrive);
  r.dx = *dos.remote ? kDeviceRemoteBit : 0;
  succeed(r);
}

void DosServices::mediaId(Registers& r) {
  if (r.cx != kGetMediaId48 && r.cx != kGetMediaId08) return fail(r, kErrorInvalidFunction);
  const char letter = driveLetterOf(lowByte(r.bx));
  const machine::Drive* d = machine_.drive(letter);
  if (d == nullptr) return fail(r, kErrorInvalidDrive);
  if (notReady(letter)) return fail(r, kErrorNotReady);
  const DriveAnswers dos = answers(*d);
  const bool answers = dos.mediaId == MediaId::Category48 ||
                       (dos.mediaId == MediaId::Category08Only && r.cx == kGetMediaId08);
  if (!answers) return fail(r, dos.mediaIdAl);
  if (r.ds == nullptr) return fail(r, kErrorInvalidFunction);
  std::uint8_t* rec = r.ds + r.dx;
  putWord(rec + kMediaIdLevelOffset, 0);
  putDword(rec + kMediaIdSerialOffset, d->serial);
  writeBlankFilled(rec + kMediaIdLabelOffset, kMediaIdLabelSize, d->label);
  writeBlankFilled(rec + kMediaIdFsTypeOffset, kMediaIdFsTypeSize, dos.fsType);
  succeed(r);
}

void DosServices::redirection(Registers& r) {
  // Entry BX of the list: the drives' own entries in letter order, then the machine's further
  // entries. Found by counting, as every drive walks the whole list once per survey.
  std::size_t index = r.bx;
  char letter = 'C';
  std::string_view network;
  std::string ruled;
  for (; letter <= 'Z'; ++letter) {
    const machine::Drive* d = machine_.drive(letter);
    if (d == nullptr) continue;
    // Only the network name is needed of each drive, not all its answers (a given rule aside).
    const std::string_view redirect =
        rule_ ? std::string_view(ruled = rule_(*d, machine_.info()).redirect) : redirectOf(*d);
    if (redirect.empty()) continue;
    if (index-- == 0) {
      network = redirect;
      break;
    }
  }
  std::uint8_t type = kDeviceTypeDisk;
  const char local[] = {letter, ':', '\0'};
  std::string_view localName = local;
  if (letter > 'Z') {
    const auto& further = machine_.info().redirections;
    if (index >= further.size()) return fail(r, kErrorNoMoreFiles);
    localName = further[index].local;
    network = further[index].network;
    type = further[index].type;
  }
  if (r.ds == nullptr || r.es == nullptr) return fail(r, kErrorInvalidFunction);
  writeAsciz(r.ds + r.si, kRedirectionBufferSize, localName);
  writeAsciz(r.es + r.di, kRedirectionBufferSize, network);
  r.bx = makeWord(0, type);  // BH 0: the entry is valid
  r.cx = 0;                  // the user value stored with the entry
  succeed(r);
}

void DosServices::extendedFree(Registers& r) {
  if (r.ds == nullptr || r.es == nullptr) return fail(r, kErrorInvalidFunction);
  const char letter = letterOfPath(readAsciz(r.ds + r.dx));
  const machine::Drive* d = machine_.drive(letter);
  if (d == nullptr) return fail(r, kErrorInvalidDrive);
  if (!answers(*d).extendedFree) return fail(r, kErrorInvalidFunction);
  if (r.cx < kExtFreeSize) return fail(r, kErrorBadLength);
  machine::Geometry g;
  if (const std::uint16_t error = allocation(letter, g); error != 0) return fail(r, error);
  std::uint8_t* rec = r.es + r.di;
  std::memset(rec, 0, kExtFreeSize);
  putWord(rec + kExtFreeSizeOffset, static_cast<std::uint16_t>(kExtFreeSize));
  putDword(rec + kExtFreeSectorsPerUnitOffset, g.sectorsPerUnit);
  putDword(rec + kExtFreeBytesPerSectorOffset, g.bytesPerSector);
  putDword(rec + kExtFreeUnitsFreeOffset, g.unitsFree);
  putDword(rec + kExtFreeUnitsTotalOffset, g.unitsTotal);
  // The sector counts saturate where the 32-bit field cannot hold them.
  const auto sectors = [&](std::uint32_t units) {
    const std::uint64_t n = std::uint64_t{units} * g.sectorsPerUnit;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFFu));
  };
  putDword(rec + kExtFreeSectorsFreeOffset, sectors(g.unitsFree));
  putDword(rec + kExtFreeSectorsTotalOffset, sectors(g.unitsTotal));
  putDword(rec + kExtFreeUnitsFreeRawOffset, g.unitsFree);
  putDword(rec + kExtFreeUnitsTotalRawOffset, g.unitsTotal);
  succeed(r);
}

void DosServices::volumeInformation(Registers& r) {
  if (!machine_.info().longNames) {
    r.ax = kLongNamesUnsupported;  // an older DOS leaves the carry and CX as they were
    return;
  }
  if (r.ds == nullptr || r.es == nullptr) return fail(r, kErrorInvalidFunction);
  const char letter = letterOfPath(readAsciz(r.ds + r.dx));
  const machine::Drive* d = machine_.drive(letter);
  if (d == nullptr) return fail(r, kErrorInvalidDrive);
  if (notReady(letter)) return fail(r, kErrorNotReady);
  const DriveAnswers dos = answers(*d);
  writeAsciz(r.es + r.di, r.cx, dos.fsType.empty() ? d->fs : dos.fsType);
  r.bx = kVolumeLongNames | kVolumeCasePreserved;
  r.cx = 255;  // longest file name
  r.dx = 260;  // longest path
  succeed(r);
}

std::uint16_t DosServices::allocation(char letter, machine::Geometry& geometry) {
  for (int attempt = 0;; ++attempt) {
    const machine::AllocationAnswer a = machine_.allocation(letter);
    if (!a.fault) {
      geometry = a.geometry;
      return 0;
    }
    if (a.fault.kind != machine::FaultKind::NotReady) return errorOf(a.fault);
    const std::uint8_t action = criticalError(letter);
    if (action != kCriticalRetry || attempt >= kMaxRetries) return kErrorNotReady;
  }
}

bool DosServices::notReady(char letter) {
  machine::Geometry unused;
  return allocation(letter, unused) == kErrorNotReady;
}

std::uint8_t DosServices::criticalError(char letter) {
  Registers r;
  r.ax = makeWord(0x00, static_cast<std::uint8_t>(letter - 'A'));  // disk error, reading
  r.di = kCriticalNotReady;
  if (criticalVector_ != nullptr) {
    criticalVector_(r);
    return lowByte(r.ax);
  }
  // The system's own handler; no key is read, so it answers as if Fail had been chosen.
  ++promptsShown_;
  std::fprintf(stderr, "\r\nNot ready reading drive %c\r\nAbort, Retry, Fail?F\r\n", letter);
  std::fflush(stderr);
  return kCriticalFail;
}

}  // namespace volsum::dos
