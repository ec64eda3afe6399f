// The drive survey of the 32-bit build: for each letter C: to Z: the attach query, the
// removable-media query and the allocation query, through the control program.

#include <cstdio>
#include <cstring>

#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "platform/doscalls/doscalls.h"
#include "texts/text_table.h"

namespace {

// Shared by all drives and never cleared between them.
FSALLOCATE allocationAnswer;
FSINFO labelAnswer;
char deviceName[3] = {'A', ':', '\0'};
unsigned char parameterPacket[2];

constexpr ULONG kAttachBufferSize = 1024;
constexpr ULONG kInfoBufferSize = 20;

std::uint16_t wordAt(const std::uint8_t* buffer, std::size_t offset) {
  return static_cast<std::uint16_t>(buffer[offset] | (buffer[offset + 1] << 8));
}

/// The NUL-terminated text at offset of the attach answer; "" when the offset lies outside
/// what the call wrote.
const char* attachText(const std::uint8_t* buffer, std::size_t offset, std::size_t written) {
  if (offset >= written) return "";
  return reinterpret_cast<const char*>(buffer + offset);
}

}  // namespace

void DiskSurvey::surveyDrives() {
  DosError(FERR_DISABLEHARDERR | FERR_DISABLEEXCEPTION);
  if (head == nullptr) new DriveEntry();  // appends itself to the list
  DriveEntry* entry = head;
  for (int i = 2; i <= 25; ++i) {
    if (i > 2) {
      if (entry->next == nullptr) new DriveEntry();
      entry = entry->next;
    }
    queryAttach(i, entry);
    if (queryRemovable(i, entry) != 0) continue;
    entry->probed = queryAllocation(i, entry) == 0 ? 1 : 0;
  }
}

std::int32_t DiskSurvey::queryAttach(int i, DriveEntry* entry) {
  deviceName[0] = static_cast<char>('A' + i);
  entry->letter = static_cast<char>('A' + i);

  std::memset(attachBuffer, 0, sizeof attachBuffer);
  attachLength = kAttachBufferSize;
  attachLengthPointer = &attachLength;
  attachBufferPointer = attachBuffer;
  attachLevel = FSAIL_QUERYNAME;
  const APIRET rc =
      DosQueryFSAttach(deviceName, 0, attachLevel,
                       reinterpret_cast<FSQBUFFER2*>(attachBufferPointer), attachLengthPointer);
  if (rc == NO_ERROR) {
    const std::size_t cbName = wordAt(attachBuffer, 2);
    const std::size_t cbFSDName = wordAt(attachBuffer, 4);
    copyTextField(entry->fsName, attachText(attachBuffer, cbName + 9, attachLength));
    copyTextField(entry->volumeText,
                  attachText(attachBuffer, cbName + cbFSDName + 10, attachLength));
    if (std::strncmp(entry->fsName, text(textid::kCdFs), 4) == 0) entry->excluded = 1;
  } else {
    entry->fsName[0] = '\0';
    entry->volumeText[0] = '\0';
  }
  // A failed query wrote nothing into the cleared buffer: iType 0 gives ' '.
  switch (wordAt(attachBuffer, 0)) {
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

  infoLevel = FSIL_VOLSER;
  infoBuffer = &labelAnswer;
  infoBufferSize = kInfoBufferSize;
  const APIRET labelRc =
      DosQueryFSInfo(static_cast<ULONG>(i + 1), infoLevel, infoBuffer, infoBufferSize);
  if (entry->driveType == 'L') {
    if (labelRc == NO_ERROR) {
      char label[sizeof labelAnswer.vol.szVolLabel];
      std::memcpy(label, labelAnswer.vol.szVolLabel, sizeof label);
      label[sizeof label - 1] = '\0';
      std::snprintf(entry->volumeText, sizeof entry->volumeText, "%-11s  Ser.# %04lX:%04lX", label,
                    static_cast<unsigned long>(labelAnswer.ulVSN >> 16),
                    static_cast<unsigned long>(labelAnswer.ulVSN & 0xFFFFu));
    } else {
      // The label buffer still holds an earlier drive's answer (or nothing): this drive's
      // label and serial are unknown, so it shows none rather than another drive's.
      entry->volumeText[0] = '\0';
    }
  }
  return 0;
}

std::int32_t DiskSurvey::queryRemovable(int i, DriveEntry* entry) {
  if (entry->driveType != 'L') {
    removableAnswer = 1;
    entry->removable = 0;
    return 0;
  }
  parameterPacket[0] = 0;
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
  if (rc == NO_ERROR) {
    entry->sectorsPerUnit = allocationAnswer.cSectorUnit;
    entry->bytesPerSector = allocationAnswer.cbSector;
    entry->unitsFree = allocationAnswer.cUnitAvail;
    entry->unitsTotal = allocationAnswer.cUnit;
    // Such a drive reports a made-up geometry: its sizes are shown as Unknown.
    if (std::strcmp(entry->fsName, "UNKNOWN") == 0 && allocationAnswer.cUnit == 65524 &&
        allocationAnswer.cSectorUnit == 1) {
      entry->sectorsPerUnit = 0;
    }
  } else {
    entry->sectorsPerUnit = 0;
    entry->bytesPerSector = 0;
    entry->unitsFree = 0;
    entry->unitsTotal = 0;
  }
  if (entry->bytesPerSector == 2048) entry->excluded = 1;
  return static_cast<std::int32_t>(rc);
}
