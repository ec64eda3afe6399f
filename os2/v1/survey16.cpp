// The drive survey of the 16-bit build: the same queries in their OS/2 1.x forms. The
// removable-media query opens the drive and asks through its handle; the survey closes the
// handle again within the same drive's step, so none is left open between drives or surveys.

#include <cstring>

#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "os2/survey_rules.h"
#include "platform/doscalls/doscalls16.h"

using volsum::os2::attachText;
using volsum::os2::wordAt;
namespace v16 = volsum::doscalls::v16;

namespace {

// Shared by all drives and never cleared between them.
std::uint8_t allocationAnswer[18];
std::uint8_t labelAnswer[18];
char deviceName[3] = {'A', ':', '\0'};
unsigned char parameterPacket[2];
// The 16-bit build's attach length is a word of its own.
USHORT attachLength16 = 0;
USHORT openAction = 0;

constexpr USHORT kAttachBufferSize = 1024;
constexpr USHORT kInfoBufferSize = 18;
constexpr std::int32_t kNoHandle = -1;
constexpr USHORT kDriveAttribute = 0x0027;
constexpr USHORT kOpenMode = OPEN_FLAGS_DASD | OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_FAIL_ON_ERROR |
                             OPEN_FLAGS_NO_CACHE | OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE |
                             OPEN_ACCESS_READONLY;
static_assert(kOpenMode == 0xF0C0);

std::uint32_t longAt(const std::uint8_t* buffer, std::size_t offset) {
  return static_cast<std::uint32_t>(wordAt(buffer, offset)) |
         (static_cast<std::uint32_t>(wordAt(buffer, offset + 2)) << 16);
}

}  // namespace

void DiskSurvey::surveyDrives() {
  v16::DosError(FERR_DISABLEHARDERR | FERR_DISABLEEXCEPTION);
  DriveEntry* entry = nullptr;
  for (int i = 2; i <= 25; ++i) {
    entry = volsum::os2::nextSurveyRecord(*this, entry);
    queryAttach(i, entry);
    deviceHandle = kNoHandle;
    if (queryRemovable(i, entry) == 0) entry->probed = queryAllocation(i, entry) == 0 ? 1 : 0;
    if (deviceHandle != kNoHandle) {
      v16::DosClose(static_cast<v16::HFILE>(deviceHandle));  // result not needed
      deviceHandle = kNoHandle;
    }
  }
}

std::int32_t DiskSurvey::queryAttach(int i, DriveEntry* entry) {
  deviceName[0] = static_cast<char>('A' + i);
  entry->letter = static_cast<char>('A' + i);

  std::memset(attachBuffer, 0, sizeof attachBuffer);
  attachLength16 = kAttachBufferSize;
  attachLevel = FSAIL_QUERYNAME;
  const USHORT rc = v16::DosQFSAttach(deviceName, 0, attachLevel, attachBuffer, &attachLength16, 0);
  // Each name right behind its own length: szFSDName at cbName + 7, rgFSAData at
  // cbName + cbFSDName + 10.
  const std::size_t cbName = wordAt(attachBuffer, 2);
  const std::size_t cbFSDName = cbName + 7 <= attachLength16 ? wordAt(attachBuffer, cbName + 5) : 0;
  volsum::os2::takeAttachNames(entry, rc == 0, attachText(attachBuffer, cbName + 7, attachLength16),
                               attachText(attachBuffer, cbName + cbFSDName + 10, attachLength16));
  volsum::os2::takeDriveType(entry, wordAt(attachBuffer, 0));

  infoLevel = FSIL_VOLSER;
  infoBuffer = labelAnswer;
  infoBufferSize = kInfoBufferSize;
  const USHORT labelRc =
      v16::DosQFSInfo(static_cast<USHORT>(i + 1), infoLevel, labelAnswer, infoBufferSize);
  // The serial in the two creation words, low word first; the label text from byte 5.
  char label[12];
  std::memcpy(label, labelAnswer + 5, sizeof label - 1);
  label[sizeof label - 1] = '\0';
  volsum::os2::takeVolumeLabel(entry, labelRc == 0, label, longAt(labelAnswer, 0));
  return 0;
}

std::int32_t DiskSurvey::queryRemovable(int i, DriveEntry* entry) {
  deviceName[0] = static_cast<char>('A' + i);
  if (entry->driveType != 'L') {
    removableAnswer = 1;
    entry->removable = 0;
    return 0;
  }
  v16::HFILE handle = 0;
  const USHORT openRc = v16::DosOpen(deviceName, &handle, &openAction, 0, kDriveAttribute,
                                     OPEN_ACTION_OPEN_IF_EXISTS, kOpenMode, 0);
  if (openRc == ERROR_PATH_NOT_FOUND || openRc == ERROR_TOO_MANY_OPEN_FILES) {
    removableAnswer = 1;  // treated as a fixed disk
    entry->removable = 0;
    return 0;
  }
  if (openRc != 0) return 1;
  deviceHandle = handle;
  parameterPacket[0] = 0;
  parameterPacket[1] = 0;
  const USHORT rc = v16::DosDevIOCtl(&removableAnswer, parameterPacket, DSK_BLOCKREMOVABLE,
                                     IOCTL_DISK, static_cast<v16::HFILE>(deviceHandle));
  // After a failed call the answer byte is another drive's: the record keeps what it had.
  if (rc == 0) entry->removable = removableAnswer == 0 ? 1 : 0;
  return rc;
}

std::int32_t DiskSurvey::queryAllocation(int i, DriveEntry* entry) {
  infoLevel = FSIL_ALLOC;
  infoBuffer = allocationAnswer;
  infoBufferSize = kInfoBufferSize;
  const USHORT rc =
      v16::DosQFSInfo(static_cast<USHORT>(i + 1), infoLevel, allocationAnswer, infoBufferSize);
  // idFileSystem at 0, cSectorUnit at 4, cUnit at 8, cUnitAvail at 12, cbSector at 16.
  volsum::os2::takeAllocation(entry, rc == 0, longAt(allocationAnswer, 4),
                              wordAt(allocationAnswer, 16), longAt(allocationAnswer, 12),
                              longAt(allocationAnswer, 8));
  return rc;
}
