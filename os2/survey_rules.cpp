#include "os2/survey_rules.h"

#include <cstdio>
#include <cstring>

#include "platform/doscalls/os2_types.h"
#include "texts/program_texts.h"

namespace volsum::os2 {

DriveEntry* nextSurveyRecord(DiskSurvey& survey, DriveEntry* previous) {
  DriveEntry* next = previous == nullptr ? survey.head : previous->next;
  if (next == nullptr) {
    next = new DriveEntry();  // appends itself to the list
  } else {
    // The letter may hold another drive than at the last survey (a new machine file, a
    // remount): a CD mark left from then would keep a hard disk out of the totals.
    next->excluded = 0;
  }
  return next;
}

const char* attachText(const std::uint8_t* buffer, std::size_t offset, std::size_t written) {
  if (offset >= written) return "";
  return reinterpret_cast<const char*>(buffer + offset);
}

std::uint16_t wordAt(const std::uint8_t* buffer, std::size_t offset) {
  return static_cast<std::uint16_t>(buffer[offset] | (buffer[offset + 1] << 8));
}

void takeAttachNames(DriveEntry* entry, bool answered, const char* fsName, const char* data) {
  if (answered) {
    copyTextField(entry->fsName, fsName);
    copyTextField(entry->volumeText, data);
    if (std::strncmp(entry->fsName, text(textid::kCdFs), 4) == 0) entry->excluded = 1;
  } else {
    entry->fsName[0] = '\0';
    entry->volumeText[0] = '\0';
  }
}

void takeDriveType(DriveEntry* entry, std::uint16_t iType) {
  switch (iType) {
    case FSAT_LOCALDRV:
      entry->driveType = 'L';
      break;
    case FSAT_REMOTEDRV:
      entry->driveType = 'R';
      break;
    default:
      entry->driveType = ' ';
      break;
  }
}

void takeVolumeLabel(DriveEntry* entry, bool answered, const char* label, std::uint32_t serial) {
  if (entry->driveType != 'L') return;
  if (answered) {
    std::snprintf(entry->volumeText, sizeof entry->volumeText, "%-11s  Ser.# %04lX:%04lX", label,
                  static_cast<unsigned long>(serial >> 16),
                  static_cast<unsigned long>(serial & 0xFFFFu));
  } else {
    // The label buffer still holds an earlier drive's answer (or nothing): this drive's label
    // and serial are unknown, so it shows none rather than another drive's.
    entry->volumeText[0] = '\0';
  }
}

void takeAllocation(DriveEntry* entry, bool answered, std::uint32_t sectorsPerUnit,
                    std::uint16_t bytesPerSector, std::uint32_t unitsFree,
                    std::uint32_t unitsTotal) {
  if (answered) {
    entry->sectorsPerUnit = sectorsPerUnit;
    entry->bytesPerSector = bytesPerSector;
    entry->unitsFree = unitsFree;
    entry->unitsTotal = unitsTotal;
    // Such a drive reports a made-up geometry: its sizes are shown as Unknown.
    if (std::strcmp(entry->fsName, "UNKNOWN") == 0 && unitsTotal == 65524 && sectorsPerUnit == 1) {
      entry->sectorsPerUnit = 0;
    }
  } else {
    entry->sectorsPerUnit = 0;
    entry->bytesPerSector = 0;
    entry->unitsFree = 0;
    entry->unitsTotal = 0;
  }
  if (entry->bytesPerSector == 2048) entry->excluded = 1;
}

}  // namespace volsum::os2
