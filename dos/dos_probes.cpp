#include "dos/dos_probes.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "core/text_table.h"
#include "platform/dos/dos_records.h"
#include "platform/dos/process_dos.h"

using volsum::dos::getDword;
using volsum::dos::lowByte;
using volsum::dos::makeWord;
using volsum::dos::Registers;

std::uint16_t longNameApi = 0;
char rootPath[4] = "X:\\";
Registers dosRegisters;

namespace {

constexpr std::size_t kNetworkNameLimit = 38;  // characters of a network name kept
constexpr std::size_t kLabelField = 12;        // a label is blank-filled to this width
constexpr std::uint16_t kInvalidDriveAl = 15;

// The disk transfer area and the Get Media ID record of the identity probe.
std::uint8_t diskTransferArea[128];
std::uint8_t mediaIdRecord[volsum::dos::kMediaIdSize];
// The redirection-list buffers, cleared once before each walk.
std::uint8_t localNameBuffer[volsum::dos::kRedirectionBufferSize];
std::uint8_t networkNameBuffer[volsum::dos::kRedirectionBufferSize];
// The extended free-space record.
std::uint8_t extendedFreeRecord[volsum::dos::kExtFreeSize];

std::uint8_t* memoryOf(char* text) { return reinterpret_cast<std::uint8_t*>(text); }

std::uint16_t driveNumber(int i) { return static_cast<std::uint16_t>(i + 1); }

// Copies n bytes of a record into a text field, stopping at a NUL.
void copyRecordText(char (&field)[255], const std::uint8_t* at, std::size_t n) {
  char text[32] = {};
  std::memcpy(text, at, n);
  copyTextField(field, text);
}

void appendText(char (&field)[255], const char* tail) {
  const std::size_t used = std::strlen(field);
  std::snprintf(field + used, sizeof field - used, "%s", tail);
}

bool isOneOf(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (std::strcmp(name, n) == 0) return true;
  }
  return false;
}

// Get Media ID with category 48h, then 08h; the record stays cleared when neither answers.
bool queryMediaId(int i) {
  std::memset(mediaIdRecord, 0, sizeof mediaIdRecord);
  Registers& r = dosRegisters;
  for (const std::uint16_t cx : {volsum::dos::kGetMediaId48, volsum::dos::kGetMediaId08}) {
    r.ax = 0x440D;
    r.bx = driveNumber(i);
    r.cx = cx;
    r.ds = mediaIdRecord;
    r.dx = 0;
    volsum::dos::int21h(r);
    if (!r.carry) return true;
  }
  return lowByte(r.ax) == 0;
}

}  // namespace

void ignoreCriticalError(Registers& r) {
  r.ax = makeWord(volsum::dos::highByte(r.ax), volsum::dos::kCriticalIgnore);
}

void detectLongNameApi() {
  static char root[] = "C:\\";
  static std::uint8_t fsName[20];
  Registers& r = dosRegisters;
  r.ax = 0x71A0;
  r.ds = memoryOf(root);
  r.dx = 0;
  r.es = fsName;
  r.di = 0;
  r.cx = sizeof fsName;
  r.carry = false;
  volsum::dos::int21h(r);
  longNameApi = (!r.carry && r.cx != sizeof fsName) ? 1 : 0;
}

void DiskSurvey::surveyDrives() {
  volsum::dos::setCriticalErrorVector(ignoreCriticalError);
  if (head == nullptr) {
    if (new (std::nothrow) DriveEntry() == nullptr) return;
  }
  DriveEntry* record = head;
  for (int i = 2; i <= 25; ++i) {
    if (i > 2) {
      // Without memory for a new record the remaining letters stay unsurveyed.
      DriveEntry* nextRecord = record->next;
      if (nextRecord == nullptr) nextRecord = new (std::nothrow) DriveEntry();
      if (nextRecord == nullptr) return;
      record = nextRecord;
    }
    probeDriveIdentity(i, record);
    if (probeRemovable(i, record) == 1) continue;
    record->probed = probeFreeSpace(i, record) == 0 ? 1 : 0;
  }
}

void DiskSurvey::probeDriveIdentity(int i, DriveEntry* entry) {
  Registers& r = dosRegisters;
  entry->letter = static_cast<char>('A' + i);

  r.ax = 0x4409;
  r.bx = driveNumber(i);
  volsum::dos::int21h(r);
  if (r.carry) {
    entry->driveType = ' ';
  } else if ((r.dx & volsum::dos::kDeviceRemoteBit) != 0) {
    entry->driveType = 'R';
  } else {
    entry->driveType = 'L';
    copyTextField(entry->fsName, text(textid::kLocalFs));
  }

  // The label by directory search; the pattern is built in volumeText itself.
  std::snprintf(entry->volumeText, sizeof entry->volumeText, "%c:\\*.*", entry->letter);
  r.ax = 0x1A00;
  r.ds = diskTransferArea;
  r.dx = 0;
  volsum::dos::int21h(r);
  r.ax = 0x4E00;
  r.cx = volsum::dos::kAttributeVolumeLabel;
  r.ds = memoryOf(entry->volumeText);
  r.dx = 0;
  volsum::dos::int21h(r);
  if (!r.carry) {
    char name[volsum::dos::kDtaNameSize + 1] = {};
    std::memcpy(name, diskTransferArea + volsum::dos::kDtaNameOffset, volsum::dos::kDtaNameSize);
    if (char* dot = std::strchr(name, '.'); dot != nullptr) {
      std::memmove(dot, dot + 1, std::strlen(dot + 1) + 1);  // 8.3 form: DATA.OLD is DATAOLD
    }
    copyTextField(entry->volumeText, name);
    if (entry->driveType == 'R') copyTextField(entry->fsName, text(textid::kCdFs));
  } else {
    entry->volumeText[0] = 0;
  }

  if (queryMediaId(i)) {
    copyRecordText(entry->fsName, mediaIdRecord + volsum::dos::kMediaIdFsTypeOffset,
                   volsum::dos::kMediaIdFsTypeSize);
    if (entry->volumeText[0] == 0) {
      copyRecordText(entry->volumeText, mediaIdRecord + volsum::dos::kMediaIdLabelOffset,
                     volsum::dos::kMediaIdLabelSize);
    }
    std::size_t length = std::strlen(entry->volumeText);
    while (length < kLabelField) entry->volumeText[length++] = ' ';
    entry->volumeText[length] = 0;
    const std::uint32_t serial = getDword(mediaIdRecord + volsum::dos::kMediaIdSerialOffset);
    char serialText[32];
    std::snprintf(serialText, sizeof serialText, "Ser.# %04lX:%04lX",
                  static_cast<unsigned long>(serial >> 16),
                  static_cast<unsigned long>(serial & 0xFFFFu));
    appendText(entry->volumeText, serialText);
  }

  std::memset(localNameBuffer, 0, sizeof localNameBuffer);
  std::memset(networkNameBuffer, 0, sizeof networkNameBuffer);
  for (std::uint32_t index = 0; index <= 0xFFFF; ++index) {
    r.ax = 0x5F02;
    r.bx = static_cast<std::uint16_t>(index);
    r.ds = localNameBuffer;
    r.si = 0;
    r.es = networkNameBuffer;
    r.di = 0;
    volsum::dos::int21h(r);
    if (r.carry) break;
    if (lowByte(r.bx) != volsum::dos::kDeviceTypeDisk ||
        localNameBuffer[0] != static_cast<std::uint8_t>(entry->letter)) {
      continue;
    }
    copyTextField(entry->fsName, text(textid::kNetworkFs));
    entry->driveType = 'R';
    char network[kNetworkNameLimit + 1] = {};
    std::memcpy(network, networkNameBuffer, kNetworkNameLimit);
    copyTextField(entry->volumeText, network);
  }
}

std::uint16_t DiskSurvey::probeRemovable(int i, DriveEntry* entry) {
  Registers& r = dosRegisters;
  r.ax = 0x4408;
  r.bx = driveNumber(i);
  volsum::dos::int21h(r);
  const std::uint8_t al = lowByte(r.ax);  // read whether or not the carry is set
  entry->removable = al == 0 ? 1 : 0;
  return al == kInvalidDriveAl ? 1 : 0;
}

std::uint16_t DiskSurvey::probeFreeSpace(int i, DriveEntry* entry) {
  Registers& r = dosRegisters;
  std::uint16_t result = 0;
  rootPath[0] = entry->letter;
  rootPath[1] = ':';
  rootPath[2] = '\\';
  rootPath[3] = 0;

  std::memset(extendedFreeRecord, 0, sizeof extendedFreeRecord);
  volsum::dos::putWord(extendedFreeRecord + volsum::dos::kExtFreeSizeOffset,
                       static_cast<std::uint16_t>(sizeof extendedFreeRecord));
  r.ax = 0x7303;
  r.ds = memoryOf(rootPath);
  r.dx = 0;
  r.es = extendedFreeRecord;
  r.di = 0;
  r.cx = static_cast<std::uint16_t>(sizeof extendedFreeRecord);
  volsum::dos::int21h(r);
  const std::uint32_t extendedBytesPerSector =
      getDword(extendedFreeRecord + volsum::dos::kExtFreeBytesPerSectorOffset);
  if (!r.carry && extendedBytesPerSector != 0) {
    entry->sectorsPerUnit =
        getDword(extendedFreeRecord + volsum::dos::kExtFreeSectorsPerUnitOffset);
    entry->bytesPerSector = extendedBytesPerSector;
    entry->unitsFree = getDword(extendedFreeRecord + volsum::dos::kExtFreeUnitsFreeOffset);
    entry->unitsTotal = getDword(extendedFreeRecord + volsum::dos::kExtFreeUnitsTotalOffset);
  } else {
    r.ax = 0x3600;
    r.dx = driveNumber(i);
    volsum::dos::int21h(r);
    if (r.ax == volsum::dos::kFreeSpaceInvalidDrive) {
      entry->sectorsPerUnit = 0;
      entry->bytesPerSector = 0;
      entry->unitsFree = 0;
      entry->unitsTotal = 0;
      result = 1;
    } else {
      entry->unitsTotal = r.dx;
      entry->bytesPerSector = r.cx;
      entry->unitsFree = r.bx;
      // Some hosts answer AH=36h with made-up counts; these answers give no usable size.
      const bool knownFs = isOneOf(entry->fsName, {"FAT", "FAT16", text(textid::kLocalFs), "NTFS"});
      if (knownFs) {
        entry->sectorsPerUnit = r.dx == 31249 ? 0 : r.ax;
      } else {
        entry->sectorsPerUnit = longNameApi == 1 ? 0 : r.ax;
      }
      struct Pattern {
        const char* fs;
        std::uint32_t unitsTotal;
        std::uint32_t sectorsPerUnit;
      };
      static constexpr Pattern kNoSize[] = {
          {"UNKNOWN", 65524, 1}, {"FAT32", 65526, 64}, {"NTFS", 15747, 127}};
      for (const Pattern& p : kNoSize) {
        if (std::strcmp(entry->fsName, p.fs) == 0 && entry->unitsTotal == p.unitsTotal &&
            entry->sectorsPerUnit == p.sectorsPerUnit) {
          entry->sectorsPerUnit = 0;
        }
      }
    }
  }

  if (std::strcmp(entry->fsName, text(textid::kCdFs)) == 0 && entry->bytesPerSector == 2048) {
    copyTextField(entry->fsName, text(textid::kCdRomFs));
    entry->excluded = 1;
  }
  if (entry->bytesPerSector == 2048) entry->excluded = 1;
  return result;
}
