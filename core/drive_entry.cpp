/*
 * Appends each new record to the drive list of theDiskSurvey, which must already point to a
 * survey, and fills the records' text fields.
 */
#include "core/drive_entry.h"

#include <cstring>

#include "core/disk_survey.h"

inline namespace VOLSUM_PROGRAM {

DriveEntry::DriveEntry()
    : largestCapacityLetter(0),
      largestFreeLetter(0),
      probed(0),
      driveType(0),
      removable(1),
      excluded(0),
      letter(0),
      fsName{},
      volumeText{},
      sectorsPerUnit(0),
      bytesPerSector(0),
      unitsFree(0),
      unitsTotal(0),
      next(nullptr) {
  DiskSurvey* survey = theDiskSurvey;
  if (survey->head == nullptr) {
    survey->head = this;
  } else {
    survey->tail->next = this;
  }
  survey->tail = this;
}

void copyTextField(char (&field)[255], const char* src) {
  std::size_t n = 0;
  // Stops at index 254 at the latest, leaving the last byte for the NUL.
  while (n < sizeof field - 1 && src[n] != '\0') {
    field[n] = src[n];
    ++n;
  }
  field[n] = '\0';
}

}  // namespace VOLSUM_PROGRAM
