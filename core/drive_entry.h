#pragma once
#include <cstdint>

#include "core/big_size.h"
#include "texts/program.h"

inline namespace VOLSUM_PROGRAM {

/// One drive letter's record: the probe answers, the sizes derived from them and the
/// largest-drive results of the last totals run. Constructing one appends it to the drive list
/// of the process's DiskSurvey, which owns it and releases it at exit.
class DriveEntry {
 public:
  DriveEntry();
  ~DriveEntry() = default;
  DriveEntry(const DriveEntry&) = delete;
  DriveEntry& operator=(const DriveEntry&) = delete;

  BigSize largestFree;         ///< largest free space of the counted local drives
  BigSize largestCapacity;     ///< largest capacity of the counted local drives
  char largestCapacityLetter;  ///< its letter; 0 when no local drive was counted
  char largestFreeLetter;      ///< its letter; 0 when no local drive was counted
  std::int32_t probed;         ///< 1: the allocation query succeeded
  char driveType;              ///< 'L' local, 'R' remote, ' ' other; 0 before a survey
  std::uint8_t removable;      ///< 1: removable medium; starts at 1
  std::int32_t excluded;       ///< 1: a CD drive, never counted, listed only with /A
  BigSize capacity;            ///< unitsTotal × sectorsPerUnit × bytesPerSector
  BigSize freeSpace;           ///< unitsFree × sectorsPerUnit × bytesPerSector
  char letter;                 ///< 'C' … 'Z'
  char fsName[255];            ///< file-system name, NUL-terminated, at most 254 chars
  char volumeText[255];        ///< label and serial text, or attach data; at most 254
  std::uint32_t sectorsPerUnit;
  std::uint32_t bytesPerSector;
  std::uint32_t unitsFree;
  std::uint32_t unitsTotal;
  DriveEntry* next;  ///< next record, nullptr for the last
};

/// Copies at most 254 characters of src into a 255-char text field, always NUL-terminated.
void copyTextField(char (&field)[255], const char* src);

}  // namespace VOLSUM_PROGRAM
