/*
 * Turns the unit counts in the survey's drive list into byte sizes, and those into local, remote
 * and grand totals. A first walk sizes and sums the drives and tracks the largest local values; a
 * second copies those to each entry and counts the remote drives. It works on theDiskSurvey, which
 * must be set before the call.
 */
#include "core/disk_survey.h"
#include "core/size_calculator.h"

inline namespace VOLSUM_PROGRAM {

void SizeCalculator::computeTotals() {
  DiskSurvey* survey = theDiskSurvey;
  survey->localCapacity.clear();
  survey->localFree.clear();
  survey->remoteCapacity.clear();
  survey->remoteFree.clear();
  survey->grandCapacity.clear();
  survey->grandFree.clear();
  BigSize maxCapacity;
  BigSize maxFree;
  char maxCapacityLetter = 0;
  char maxFreeLetter = 0;

  for (DriveEntry* e = survey->head; e != nullptr; e = e->next) {
    if (e->probed == 0) continue;
    const std::uint32_t bytesPerUnit = e->bytesPerSector * e->sectorsPerUnit;
    multiply32(e->unitsTotal, bytesPerUnit, &e->capacity);
    multiply32(e->unitsFree, bytesPerUnit, &e->freeSpace);
    const BigSize zero;
    // compare gives 2 for equal values and 1 when the second is larger. The sizes are stored
    // before this skip, so removable and excluded drives still have theirs to show.
    if (compare(&e->capacity, &zero) == 2 || e->removable == 1 || e->excluded == 1) continue;
    if (e->driveType == 'L') {
      add(&e->capacity, &survey->localCapacity);
      add(&e->freeSpace, &survey->localFree);
      // Only a strictly larger value wins, so the earliest letter keeps a tie.
      if (compare(&maxCapacity, &e->capacity) == 1) {
        assign(&e->capacity, &maxCapacity);
        maxCapacityLetter = e->letter;
      }
      if (compare(&maxFree, &e->freeSpace) == 1) {
        assign(&e->freeSpace, &maxFree);
        maxFreeLetter = e->letter;
      }
    } else {
      add(&e->capacity, &survey->remoteCapacity);
      add(&e->freeSpace, &survey->remoteFree);
    }
  }

  assign(&survey->localCapacity, &survey->grandCapacity);
  add(&survey->remoteCapacity, &survey->grandCapacity);
  assign(&survey->localFree, &survey->grandFree);
  add(&survey->remoteFree, &survey->grandFree);

  survey->remoteCount = 0;
  for (DriveEntry* e = survey->head; e != nullptr; e = e->next) {
    assign(&maxCapacity, &e->largestCapacity);
    assign(&maxFree, &e->largestFree);
    e->largestCapacityLetter = maxCapacityLetter;
    e->largestFreeLetter = maxFreeLetter;
    // Stricter than the sums above: a type other than 'L' or 'R' adds to the remote totals but is
    // not counted here.
    if (e->probed == 1 && e->unitsTotal != 0 && e->driveType == 'R' && e->excluded == 0) {
      ++survey->remoteCount;
    }
  }
  if (survey->remoteCount == 0) survey->singleList = 'S';
}

}  // namespace VOLSUM_PROGRAM
