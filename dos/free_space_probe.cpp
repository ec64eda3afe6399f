// The removable-media and free-space probes.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "dos/dos_probes.h"
#include "dos/probe_support.h"
#include "platform/dos/dos_records.h"
#include "platform/dos/process_dos.h"
#include "texts/program_texts.h"

using volsum::dos::getDword;
using volsum::dos::lowByte;
using volsum::dos::Registers;
using volsum::dosprobe::driveNumber;
using volsum::dosprobe::memoryOf;

namespace {

constexpr std::uint16_t kInvalidDriveAl = 15;

// The extended free-space record.
std::uint8_t extendedFreeRecord[volsum::dos::kExtFreeSize];

// The match is exact, so a blank-filled name such as "FAT16   " from the media ID does not equal
// "FAT16".
bool isOneOf(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (std::strcmp(name, n) == 0) return true;
  }
  return false;
}

}  // namespace

// Returns 1 when the survey should skip the letter, which is AL 15 alone. AL 1 with the carry set,
// as remote drives answer, counts as not removable and the survey goes on.
std::uint16_t DiskSurvey::probeRemovable(int i, DriveEntry* entry) {
  Registers& r = dosRegisters;
  r.ax = 0x4408;
  r.bx = driveNumber(i);
  volsum::dos::int21h(r);
  const std::uint8_t al = lowByte(r.ax);  // read whether or not the carry is set
  entry->removable = al == 0 ? 1 : 0;
  return al == kInvalidDriveAl ? 1 : 0;
}

// Needs the letter and fsName already set by probeDriveIdentity. Returns 1 only when AH=36h
// reports an invalid drive; a sectorsPerUnit of 0 with result 0 means the drive answered without a
// usable size.
std::uint16_t DiskSurvey::probeFreeSpace(int i, DriveEntry* entry) {
  Registers& r = dosRegisters;
  std::uint16_t result = 0;
  rootPath[0] = entry->letter;
  rootPath[1] = ':';
  rootPath[2] = '\\';
  rootPath[3] = 0;

  // The record is shared by all drives. Clearing it makes a call that returns without filling it
  // read as 0 bytes per sector, which leads to AH=36h instead of the previous drive's numbers.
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
        // An unlisted name gets a size only without the long-name interface: HPFS with AX 4 gives
        // 4 when longNameApi is 0, and 0 when it is 1.
        entry->sectorsPerUnit = longNameApi == 1 ? 0 : r.ax;
      }
      struct Pattern {
        const char* fs;
        std::uint32_t unitsTotal;
        std::uint32_t sectorsPerUnit;
      };
      static constexpr Pattern kNoSize[] = {
          {"UNKNOWN", 65524, 1}, {"FAT32", 65526, 64}, {"NTFS", 15747, 127}};
      // This runs after the rules above and needs all three values to match: FAT32 with 65526
      // units loses its size at 64 sectors per unit but keeps it at 32.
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
  // The sector size alone excludes a drive, so a local one with 2048-byte sectors is excluded too
  // but keeps its name.
  if (entry->bytesPerSector == 2048) entry->excluded = 1;
  return result;
}
