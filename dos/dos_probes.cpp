// The DOS survey: its state, the critical-error handler, the long-name check and the loop.
#include "dos/dos_probes.h"

#include <new>

#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "dos/probe_support.h"
#include "platform/dos/dos_records.h"
#include "platform/dos/process_dos.h"

using volsum::dos::makeWord;
using volsum::dos::Registers;

std::uint16_t longNameApi = 0;
char rootPath[4] = "X:\\";
Registers dosRegisters;

void ignoreCriticalError(Registers& r) {
  r.ax = makeWord(volsum::dos::highByte(r.ax), volsum::dos::kCriticalIgnore);
}

void detectLongNameApi() {
  static char root[] = "C:\\";
  static std::uint8_t fsName[20];
  Registers& r = dosRegisters;
  r.ax = 0x71A0;
  r.ds = volsum::dosprobe::memoryOf(root);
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
    // The pointer is only tested, not kept: the code relies on the DriveEntry constructor to link
    // the record in, so that head is set when it is read next.
    if (new (std::nothrow) DriveEntry() == nullptr) return;
  }
  DriveEntry* record = head;
  for (int i = 2; i <= 25; ++i) {
    if (i > 2) {
      // Without memory for a new record the remaining letters stay unsurveyed.
      DriveEntry* nextRecord = record->next;
      // A repeated survey reuses the records already linked and allocates only past the end of the
      // list.
      if (nextRecord == nullptr) nextRecord = new (std::nothrow) DriveEntry();
      if (nextRecord == nullptr) return;
      record = nextRecord;
    }
    // This comes first because it sets the letter and fsName that probeFreeSpace reads.
    probeDriveIdentity(i, record);
    // With AL 15 the record stays in the list, but probed keeps the value it had.
    if (probeRemovable(i, record) == 1) continue;
    record->probed = probeFreeSpace(i, record) == 0 ? 1 : 0;
  }
}
