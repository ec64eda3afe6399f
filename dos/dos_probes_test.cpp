/*
 * Runs the DOS survey and its separate probes against a fake machine and checks the drive records
 * and the printed listing they produce. A test sets up drives and overrides on the machine;
 * DosServices turns these into register answers, and the probes write what they read into
 * DriveEntry records. The code under test reaches its DOS through a process-wide pointer and also
 * uses the global longNameApi, so the fixture sets both before a test and detaches the pointer
 * afterwards. Some tests survey all letters and walk the linked records, while others call one
 * probe directly with drive index 2, which is C:.
 */
#include "dos/dos_probes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "core/test_support.h"
#include "dos/volsumd_main.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/process_dos.h"
#include "platform/machine/fake_machine.h"
#include "texts/program_texts.h"

namespace {

using volsum::dos::DosServices;
using volsum::machine::Drive;
using volsum::machine::MediaForms;
using volsum::machine::testing::FakeMachine;

// A fresh application object over a fake machine answering through its own DOS.
class DosProbeTest : public ::testing::Test {
 protected:
  DosProbeTest()
      : dos(machine, [this](const Drive& d, const volsum::machine::MachineInfo& info) {
          // AX=4408h answers a machine file cannot give: an AL with the carry set.
          volsum::dos::DriveAnswers answers = volsum::dos::answersOf(d, info);
          // The override is read when an answer is made, not when the fixture is built, so a test
          // can change the carry between two calls on the same DosServices.
          if (removableCarry) answers.removableCarry = *removableCarry;
          return answers;
        }) {
    volsum::dos::setProcessDos(&dos);
    // The flag is a global that outlives a test: the long-name check below leaves it at 1, and the
    // free-space rules depend on it.
    longNameApi = 0;
  }
  // This body runs before the members are destroyed, so the process pointer is cleared while dos
  // still exists.
  ~DosProbeTest() override { volsum::dos::setProcessDos(nullptr); }

  // Surveys all letters and returns the record of one.
  const DriveEntry& surveyed(char letter) {
    survey().surveyDrives();
    for (DriveEntry* e = survey().head; e != nullptr; e = e->next) {
      if (e->letter == letter) return *e;
    }
    // ADD_FAILURE records the failure but does not return, so some record must still be handed
    // back. The head serves for that, which relies on the survey having made at least one record.
    ADD_FAILURE() << "no record for " << letter;
    return *survey().head;
  }
  DiskSurvey& survey() { return fresh.survey(); }

  Drive& remoteDrive(char letter, volsum::machine::Geometry g) {
    Drive& d = machine.addLocal(letter, g);
    d.attach = volsum::machine::Attach::Remote;  // DX bit 12, no media ID, AL 1 with carry
    return d;
  }

  volsum::testing::FreshSurvey fresh;
  // The machine and the carry override are declared before dos because dos is built over them;
  // members are destroyed in reverse order, so dos goes first.
  FakeMachine machine;
  std::optional<bool> removableCarry;  ///< set: the carry of every AX=4408h answer
  DosServices dos;
};

TEST_F(DosProbeTest, SurveyMakesTwentyFourRecordsAndSkipsUnknownLetters) {
  machine.addLocal('C', {512, 4, 65524, 1000});
  survey().surveyDrives();
  int count = 0;
  char expected = 'C';
  // Count and letter advance in the loop header, so the continue for C: moves them on too.
  // Starting at C, 24 records end at Z.
  for (DriveEntry* e = survey().head; e != nullptr; e = e->next, ++count, ++expected) {
    EXPECT_EQ(e->letter, expected);
    if (e->letter == 'C') continue;
    EXPECT_EQ(e->driveType, ' ') << e->letter;
    EXPECT_EQ(e->probed, 0) << e->letter;
  }
  EXPECT_EQ(count, 24);
  const DriveEntry& c = *survey().head;
  EXPECT_EQ(c.probed, 1);
  EXPECT_EQ(c.removable, 0);
  EXPECT_EQ(c.sectorsPerUnit, 4u);
  EXPECT_EQ(c.unitsTotal, 65524u);
  // An unknown letter's free space was never asked.
  EXPECT_EQ(machine.allocationCallsWithoutDrive, 0);
}

TEST_F(DosProbeTest, CriticalErrorHandlerIsInPlaceBeforeTheFirstDriveIsTouched) {
  machine.addLocal('C', {512, 4, 65524, 1000});
  machine.addLocal('X', {512, 4, 65524, 1000}).overrides.extendedFree = true;
  machine.answers['X'].fault = volsum::machine::Fault::notReady();
  // No handler is set before the survey and volsumdMain does not run here, so the handler found
  // afterwards was installed by surveyDrives itself.
  EXPECT_EQ(dos.criticalErrorVector(), nullptr);
  ::testing::internal::CaptureStderr();
  const DriveEntry& x = surveyed('X');
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dos.promptsShown(), 0);
  EXPECT_EQ(dos.criticalErrorVector(), &ignoreCriticalError);
  EXPECT_EQ(x.probed, 0) << "a drive that is not ready stays unprobed";
}

// The whole program over a machine whose C: is not ready: every drive the DOS services look at
// is looked at with the program's handler in place, and no prompt appears.
TEST(DosProgram, HandlerIsInstalledBeforeTheFirstDriveIsTouched) {
  FakeMachine machine;
  // With long names switched on, the 0 expected of longNameApi below comes from the drive that is
  // not ready, not from a host without the interface.
  machine.machineInfo.longNames = true;
  machine.addLocal('C', {512, 4, 65524, 1000}).overrides.extendedFree = true;
  machine.answers['C'].fault = volsum::machine::Fault::notReady();
  machine.addLocal('D', {512, 4, 65524, 1000});
  DosServices dos(machine);
  int touches = 0;
  int touchesWithoutHandler = 0;
  // The vector is compared at the moment of each touch; a look after the run would miss a drive
  // read before the handler was in place.
  machine.onTouch = [&](char) {
    ++touches;
    if (dos.criticalErrorVector() != &ignoreCriticalError) ++touchesWithoutHandler;
  };
  volsum::dos::setProcessDos(&dos);
  volsum::testing::restoreStoredTexts();
  char program[] = "volsumd";
  char plain[] = "/T";
  char* argv[] = {program, plain, nullptr};
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(volsumdMain(2, argv, programNameField), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // dos is a local of this test, so the process pointer must be cleared before it goes out of
  // scope.
  volsum::dos::setProcessDos(nullptr);
  // Without this check the test would also pass if the hook had never been called.
  EXPECT_GT(touches, 0);
  EXPECT_EQ(touchesWithoutHandler, 0);
  EXPECT_EQ(dos.promptsShown(), 0);
  EXPECT_EQ(longNameApi, 0) << "the check on a drive that is not ready fails";
  // The line break and the two blanks tie the match to the start of a listing line, so a drive
  // letter elsewhere in the output does not count.
  EXPECT_NE(out.find("\n  D:  "), std::string::npos) << out;
  EXPECT_EQ(out.find("\n  C:  "), std::string::npos) << out;
}

TEST_F(DosProbeTest, LongNameCheckNeedsCarryClearAndChangedCx) {
  // C: must exist: the first check is then decided by the unchanged CX, not by a carry for a
  // missing drive.
  machine.addLocal('C', {512, 4, 65524, 1000});
  detectLongNameApi();
  EXPECT_EQ(longNameApi, 0) << "an older DOS leaves the carry clear and CX as it was";
  machine.machineInfo.longNames = true;
  detectLongNameApi();
  EXPECT_EQ(longNameApi, 1);
}

TEST_F(DosProbeTest, LocalDriveLabelAndSerial) {
  Drive& c = machine.addLocal('C', {512, 4, 65524, 1000});
  c.label = "SYSTEM";
  c.overrides.label = "SYSTEM";
  c.serial = 0x1A2B3C4D;
  c.overrides.fsType = "FAT16";
  const DriveEntry& e = surveyed('C');
  EXPECT_EQ(e.driveType, 'L');
  EXPECT_STREQ(e.fsName, "FAT16   ") << "the media-ID type exactly as returned";
  EXPECT_STREQ(e.volumeText, "SYSTEM      Ser.# 1A2B:3C4D");
  // The label is blank-filled to 12 characters and "Ser.# 1A2B:3C4D" adds 15, which makes 27. The
  // high word of the serial comes first.
  EXPECT_EQ(std::strlen(e.volumeText), 27u);
}

TEST_F(DosProbeTest, LabelTextRules) {
  struct Case {
    const char* findFirst;   // the 8.3 name DOS returns
    const char* mediaLabel;  // the media-ID label
    MediaForms mediaId;
    const char* volumeText;
  };
  // The directory-search name wins over the media-ID label, loses its dot and is blank-filled to
  // 12: DATA.OLD becomes DATAOLD and five blanks. A name of 12 characters leaves no blank before
  // the serial. The percent signs must come through as plain text. Without a media ID there is
  // neither filling nor serial.
  const Case cases[] = {
      {"A.B", "A.B", MediaForms::Both, "AB          Ser.# 0000:0001"},
      {"DATA.OLD", "DATA.OLD", MediaForms::Both, "DATAOLD     Ser.# 0000:0001"},
      {"ABCDEFGH.IJK", "ABCDEFGHIJK", MediaForms::Both, "ABCDEFGHIJK Ser.# 0000:0001"},
      {"ABCDEFGHIJKL", "ABCDEFGHIJK", MediaForms::Both, "ABCDEFGHIJKLSer.# 0000:0001"},
      {"", "FROMMEDIA", MediaForms::Both, "FROMMEDIA   Ser.# 0000:0001"},
      {"", "FROMMEDIA", MediaForms::OlderOnly, "FROMMEDIA   Ser.# 0000:0001"},
      {"100%s%n", "100%s%n", MediaForms::Both, "100%s%n     Ser.# 0000:0001"},
      {"NOMEDIA", "", MediaForms::Neither, "NOMEDIA"},
      {"", "", MediaForms::Neither, ""},
  };
  for (const Case& c : cases) {
    machine.drives.clear();
    Drive& d = machine.addLocal('C', {512, 4, 1000, 10});
    d.overrides.label = c.findFirst;
    d.label = c.mediaLabel;
    d.serial = 1;
    d.overrides.mediaForms = c.mediaId;
    d.overrides.fsType = "FAT";
    // When the list already has a head, the same record serves the next case with the former texts
    // still in it, so the checks also show that the probe overwrites them.
    DriveEntry* entry = survey().head != nullptr ? survey().head : new DriveEntry();
    survey().probeDriveIdentity(2, entry);
    EXPECT_STREQ(entry->volumeText, c.volumeText) << c.findFirst;
    // The probe writes the local name before it asks for the media ID, so that name stays when
    // neither form answers; otherwise the eight-character type replaces it.
    EXPECT_STREQ(entry->fsName,
                 c.mediaId == MediaForms::Neither ? text(textid::kLocalFs) : "FAT     ");
  }
}

TEST_F(DosProbeTest, MediaIdFailingWithAlZeroCountsAsAnswered) {
  Drive& d = machine.addLocal('C', {512, 4, 1000, 10});
  d.overrides.mediaForms = MediaForms::Neither;
  // After both media-ID categories fail, queryMediaId still reports an answer if AL is 0. The
  // record was cleared beforehand, so an empty type replaces the local name and the serial reads
  // as zeros.
  d.overrides.mediaFailCode = 0;
  d.overrides.label = "DISK";
  const DriveEntry& e = surveyed('C');
  EXPECT_STREQ(e.fsName, "") << "the cleared record's type";
  EXPECT_STREQ(e.volumeText, "DISK        Ser.# 0000:0000");
}

TEST_F(DosProbeTest, RemoteDrives) {
  // A network drive with a label and a redirection entry.
  Drive& n = remoteDrive('N', {512, 64, 200000, 50000});
  n.overrides.label = "NETLABEL";
  // The label search first writes NETLABEL and the CD name; the redirection walk comes later and
  // replaces both. Drive O has no such entry and keeps them.
  n.overrides.redirect = "\\\\SERVER1\\PUBLIC";
  // The same without a redirection entry.
  Drive& o = remoteDrive('O', {512, 64, 200000, 50000});
  o.overrides.label = "NETLABEL";
  // Neither a label nor a redirection entry.
  remoteDrive('P', {512, 64, 200000, 50000});
  // A network name of 50 characters, and a printer entry that names the letter.
  Drive& q = remoteDrive('Q', {512, 64, 200000, 50000});
  // Two backslashes and 48 letters make 50 characters; the probe keeps 38, so 36 letters remain.
  q.overrides.redirect = "\\\\" + std::string(48, 'S');
  // The probe compares just the first character of the local name, so this entry does match drive
  // P; its device type, which is not a disk, is what makes the walk pass over it.
  machine.machineInfo.redirections.push_back({"P", "\\\\SERVER\\LASER", 3});

  survey().surveyDrives();
  const DriveEntry* e = survey().head;
  while (e->letter != 'N') e = e->next;
  EXPECT_EQ(e->driveType, 'R');
  EXPECT_STREQ(e->fsName, text(textid::kNetworkFs));
  EXPECT_STREQ(e->volumeText, "\\\\SERVER1\\PUBLIC");
  EXPECT_EQ(e->removable, 0) << "AL 1 with the carry: invalid function, not removable";
  EXPECT_EQ(e->probed, 1);
  e = e->next;
  EXPECT_EQ(e->driveType, 'R');
  EXPECT_STREQ(e->fsName, text(textid::kCdFs));
  EXPECT_STREQ(e->volumeText, "NETLABEL");
  e = e->next;
  EXPECT_EQ(e->driveType, 'R');
  EXPECT_STREQ(e->fsName, "");
  EXPECT_STREQ(e->volumeText, "");
  e = e->next;
  EXPECT_STREQ(e->volumeText, ("\\\\" + std::string(36, 'S')).c_str());
  EXPECT_EQ(std::strlen(e->volumeText), 38u);
}

TEST_F(DosProbeTest, RemoteCdWithTwoKilobyteSectorsIsExcluded) {
  Drive& e = remoteDrive('E', {2048, 1, 300000, 0});
  e.overrides.label = "TOOLKIT";
  machine.addLocal('F', {2048, 1, 1000, 0});  // any drive with 2048-byte sectors
  const DriveEntry& cd = surveyed('E');
  // The identity probe alone gives a labelled remote drive the name kCdFs; kCdRomFs is what stands
  // there once the whole survey has run.
  EXPECT_STREQ(cd.fsName, text(textid::kCdRomFs));
  EXPECT_EQ(cd.excluded, 1);
  EXPECT_EQ(cd.probed, 1);
  const DriveEntry& f = *cd.next;
  EXPECT_EQ(f.excluded, 1);
  EXPECT_STREQ(f.fsName, "        ") << "a local drive's empty media type, not the CD name";
}

TEST_F(DosProbeTest, ExtendedFreeSpaceCarries32BitCounts) {
  // Both counts are above 65535, the most a 16-bit register can hold, so they cannot have come
  // from AH=36h.
  machine.addLocal('C', {512, 8, 5000000, 1234567}).overrides.extendedFree = true;
  const DriveEntry& c = surveyed('C');
  EXPECT_EQ(c.sectorsPerUnit, 8u);
  EXPECT_EQ(c.bytesPerSector, 512u);
  EXPECT_EQ(c.unitsFree, 1234567u);
  EXPECT_EQ(c.unitsTotal, 5000000u);
}

TEST_F(DosProbeTest, RemovableAnswers) {
  struct Case {
    std::uint8_t al;
    bool carry;
    int removable;
    int skipped;
  };
  // AL 0 means removable and AL 15 makes the probe return 1, with or without the carry. AL 1 and
  // AL 7 give a drive that is neither removable nor skipped.
  const Case cases[] = {{0, false, 1, 0}, {1, false, 0, 0},  {1, true, 0, 0},
                        {15, true, 0, 1}, {15, false, 0, 1}, {7, true, 0, 0}};
  for (const Case& c : cases) {
    machine.drives.clear();
    Drive& d = machine.addLocal('C', {512, 4, 1000, 10});
    d.overrides.removableCode = c.al;
    removableCarry = c.carry;
    DriveEntry* entry = survey().head != nullptr ? survey().head : new DriveEntry();
    // The braces turn the byte into an int, since a std::uint8_t would be printed as a character.
    EXPECT_EQ(survey().probeRemovable(2, entry), c.skipped) << int{c.al};
    EXPECT_EQ(entry->removable, c.removable) << int{c.al};
  }
}

// AH=36h answers under the rules on the file-system name and the answer patterns.
TEST_F(DosProbeTest, FreeSpaceFallbackRules) {
  struct Case {
    const char* fsName;
    std::uint16_t longNames;
    std::array<std::uint16_t, 4> axbxcxdx;
    std::uint32_t sectorsPerUnit;
  };
  const std::string local = text(textid::kLocalFs);
  // Several rows stand in pairs on the two sides of a limit: with 4 sectors per unit, 31249 units
  // give 0 and 31248 are accepted; with 127 sectors, 15747 give 0 and 15748 are accepted. A
  // refused answer zeroes just sectorsPerUnit; the other three figures are stored as they came.
  // The same HPFS answer is refused or kept depending on longNameApi alone.
  const Case cases[] = {
      {"FAT", 0, {4, 10, 512, 31249}, 0},
      {"FAT16", 1, {4, 10, 512, 31248}, 4},
      {local.c_str(), 1, {4, 10, 512, 31249}, 0},
      {local.c_str(), 1, {4, 10, 512, 31248}, 4},
      {"NTFS", 0, {8, 10, 512, 31249}, 0},
      {"FAT16   ", 1, {4, 10, 512, 1000}, 0},  // not in the list under the long-name host
      {"FAT16   ", 0, {4, 10, 512, 1000}, 4},
      {"HPFS", 1, {4, 10, 512, 31249}, 0},
      {"HPFS", 0, {4, 10, 512, 31249}, 4},
      {"UNKNOWN", 0, {1, 10, 512, 65524}, 0},
      {"UNKNOWN", 0, {1, 10, 512, 65523}, 1},
      {"UNKNOWN", 0, {2, 10, 512, 65524}, 2},
      {"FAT32", 0, {64, 10, 512, 65526}, 0},
      {"FAT32", 0, {32, 10, 512, 65526}, 32},
      {"NTFS", 0, {127, 10, 512, 15747}, 0},
      {"NTFS", 0, {127, 10, 512, 15748}, 127},
  };
  for (const Case& c : cases) {
    machine.drives.clear();
    machine.addLocal('C', {512, 4, 1000, 10}).overrides.freeWords = c.axbxcxdx;
    longNameApi = c.longNames;
    DriveEntry* entry = survey().head != nullptr ? survey().head : new DriveEntry();
    entry->letter = 'C';
    // The identity probe does not run here, so the letter and the file-system name the rules look
    // at are set by hand.
    copyTextField(entry->fsName, c.fsName);
    // A refused pattern still returns 0, because DOS did answer; 1 is for a drive that gives no
    // answer, as in the next test.
    EXPECT_EQ(survey().probeFreeSpace(2, entry), 0);
    EXPECT_EQ(entry->sectorsPerUnit, c.sectorsPerUnit) << c.fsName << " " << c.axbxcxdx[3];
    EXPECT_EQ(entry->unitsTotal, c.axbxcxdx[3]);
    EXPECT_EQ(entry->unitsFree, c.axbxcxdx[1]);
    EXPECT_EQ(entry->bytesPerSector, c.axbxcxdx[2]);
  }
}

TEST_F(DosProbeTest, FreeSpaceOfAnUnknownDriveFails) {
  DriveEntry* entry = new DriveEntry();
  entry->letter = 'C';
  // The nines make sure that the zeros found afterwards were written by the probe and were not
  // there from the start.
  entry->sectorsPerUnit = 9;
  entry->unitsTotal = 9;
  EXPECT_EQ(survey().probeFreeSpace(2, entry), 1);
  EXPECT_EQ(entry->sectorsPerUnit, 0u);
  EXPECT_EQ(entry->unitsTotal, 0u);
}

TEST_F(DosProbeTest, ExtendedFreeAnsweringZeroBytesPerSectorFallsBack) {
  machine.addLocal('C', {0, 8, 5000000, 1234567}).overrides.extendedFree = true;
  // These words differ from the extended figures, so 2 sectors and 4000 units show that the AH=36h
  // answer was used.
  machine.drives['C'].overrides.freeWords = std::array<std::uint16_t, 4>{2, 3, 512, 4000};
  const DriveEntry& c = surveyed('C');
  EXPECT_EQ(c.sectorsPerUnit, 2u);
  EXPECT_EQ(c.unitsTotal, 4000u);
}

}  // namespace
