// The drive survey of the 32-bit build: for each letter C: to Z: the attach query, the
// removable-media query and the allocation query, through the control program.

#include <cstdio>
#include <cstring>

#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "os2/survey_rules.h"
#include "platform/doscalls/doscalls.h"
#include "texts/program_texts.h"

using volsum::os2::attachText;
using volsum::os2::takeAllocation;
using volsum::os2::takeAttachNames;
using volsum::os2::takeDriveType;
using volsum::os2::takeVolumeLabel;
using volsum::os2::wordAt;

namespace {

// Shared by all drives and never cleared between them.
FSALLOCATE allocationAnswer;
// A failed call may leave an earlier drive's answer here, so the take functions are told whether
// the query succeeded.
FSINFO labelAnswer;
char deviceName[3] = {'A', ':', '\0'};
unsigned char parameterPacket[2];

constexpr ULONG kAttachBufferSize = 1024;
constexpr ULONG kInfoBufferSize = 20;

}  // namespace

// The first survey makes 24 records in letter order and later ones refill them. When the
// removable-media query fails, the allocation query is skipped, so probed and the geometry keep
// the values of the survey before.
void DiskSurvey::surveyDrives() {
  DosError(FERR_DISABLEHARDERR | FERR_DISABLEEXCEPTION);
  DriveEntry* entry = nullptr;
  // Letters count from A as 0, so 2 is C: and 25 is Z:.
  for (int i = 2; i <= 25; ++i) {
    entry = volsum::os2::nextSurveyRecord(*this, entry);
    queryAttach(i, entry);
    if (queryRemovable(i, entry) != 0) continue;
    entry->probed = queryAllocation(i, entry) == 0 ? 1 : 0;
  }
}

std::int32_t DiskSurvey::queryAttach(int i, DriveEntry* entry) {
  deviceName[0] = static_cast<char>('A' + i);
  entry->letter = static_cast<char>('A' + i);

  std::memset(attachBuffer, 0, sizeof attachBuffer);
  // The call replaces the buffer's size with the length it wrote, so this is set again for each
  // drive.
  attachLength = kAttachBufferSize;
  attachLengthPointer = &attachLength;
  attachBufferPointer = attachBuffer;
  attachLevel = FSAIL_QUERYNAME;
  const APIRET rc =
      DosQueryFSAttach(deviceName, 0, attachLevel,
                       reinterpret_cast<FSQBUFFER2*>(attachBufferPointer), attachLengthPointer);
  const std::size_t cbName = wordAt(attachBuffer, 2);
  const std::size_t cbFSDName = wordAt(attachBuffer, 4);
  // Four words (8 bytes) come first, then each text with its NUL, which the lengths leave out. For
  // "C:" and "HPFS" the lengths are 2 and 4: the file-system name starts at 2 + 9 = 11 and the
  // attach data at 2 + 4 + 10 = 16.
  takeAttachNames(entry, rc == NO_ERROR, attachText(attachBuffer, cbName + 9, attachLength),
                  attachText(attachBuffer, cbName + cbFSDName + 10, attachLength));
  // A failed query wrote nothing into the cleared buffer: iType 0 gives ' '.
  takeDriveType(entry, wordAt(attachBuffer, 0));

  infoLevel = FSIL_VOLSER;
  infoBuffer = &labelAnswer;
  infoBufferSize = kInfoBufferSize;
  // This call counts drives from 1, so C: (i = 2) is asked for as 3.
  const APIRET labelRc =
      DosQueryFSInfo(static_cast<ULONG>(i + 1), infoLevel, infoBuffer, infoBufferSize);
  char label[sizeof labelAnswer.vol.szVolLabel];
  std::memcpy(label, labelAnswer.vol.szVolLabel, sizeof label);
  label[sizeof label - 1] = '\0';
  // Must follow takeDriveType: only a drive already marked 'L' has its attach data replaced by the
  // label.
  takeVolumeLabel(entry, labelRc == NO_ERROR, label, labelAnswer.ulVSN);
  return 0;
}

std::int32_t DiskSurvey::queryRemovable(int i, DriveEntry* entry) {
  if (entry->driveType != 'L') {
    // Set as for a fixed disk without asking; returning 0 lets the allocation query go ahead for
    // remote drives and unknown types.
    removableAnswer = 1;
    entry->removable = 0;
    return 0;
  }
  parameterPacket[0] = 0;
  // Unlike DosQueryFSInfo, this request counts drives from 0, so C: stays 2.
  parameterPacket[1] = static_cast<unsigned char>(i);
  ULONG parameterLength = sizeof parameterPacket;
  ULONG dataLength = sizeof removableAnswer;
  const APIRET rc = DosDevIOCtl(static_cast<HFILE>(deviceHandle), IOCTL_DISK, DSK_BLOCKREMOVABLE,
                                parameterPacket, sizeof parameterPacket, &parameterLength,
                                &removableAnswer, sizeof removableAnswer, &dataLength);
  // After a failed query the answer byte is another drive's: the record keeps what it had.
  if (rc == NO_ERROR) entry->removable = removableAnswer == 0 ? 1 : 0;
  return static_cast<std::int32_t>(rc);
}

std::int32_t DiskSurvey::queryAllocation(int i, DriveEntry* entry) {
  infoLevel = FSIL_ALLOC;
  infoBuffer = &allocationAnswer;
  infoBufferSize = kInfoBufferSize;
  const APIRET rc =
      DosQueryFSInfo(static_cast<ULONG>(i + 1), infoLevel, infoBuffer, infoBufferSize);
  takeAllocation(entry, rc == NO_ERROR, allocationAnswer.cSectorUnit, allocationAnswer.cbSector,
                 allocationAnswer.cUnitAvail, allocationAnswer.cUnit);
  return static_cast<std::int32_t>(rc);
}
