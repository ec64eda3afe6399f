// The identity probe: drive type, label and serial or network name, file-system name.
#include <cstring>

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

constexpr std::size_t kNetworkNameLimit = 38;  // characters of a network name kept
constexpr std::size_t kLabelField = 12;        // a label is blank-filled to this width

// The disk transfer area and the Get Media ID record.
std::uint8_t diskTransferArea[128];
std::uint8_t mediaIdRecord[volsum::dos::kMediaIdSize];
// The redirection-list buffers, cleared once before each walk.
std::uint8_t localNameBuffer[volsum::dos::kRedirectionBufferSize];
std::uint8_t networkNameBuffer[volsum::dos::kRedirectionBufferSize];

// Copies n bytes of a record into a text field, stopping at a NUL.
void copyRecordText(char (&field)[255], const std::uint8_t* at, std::size_t n) {
  char text[32] = {};
  std::memcpy(text, at, n);
  copyTextField(field, text);
}

void appendText(char (&field)[255], const char* tail) {
  std::size_t used = std::strlen(field);
  while (*tail != 0 && used + 1 < sizeof field) field[used++] = *tail++;
  field[used] = 0;
}

// Four upper-case hexadecimal digits of a 16-bit number, as %04X writes them.
char* putHex4(char* at, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) *at++ = kDigits[(value >> shift) & 0xFu];
  return at;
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
  std::memcpy(entry->volumeText, "?:\\*.*", sizeof "?:\\*.*");
  entry->volumeText[0] = entry->letter;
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
    char serialText[] = "Ser.# XXXX:XXXX";
    putHex4(putHex4(serialText + 6, serial >> 16) + 1, serial & 0xFFFFu);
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
