#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "core/size_calculator.h"
#include "core/test_support.h"
#include "platform/doscalls/doscalls.h"
#include "platform/machine/fake_machine.h"
#include "tests/support/machine_file_answering.h"

namespace {

class Survey : public testing::Test {
 protected:
  /// Makes the control-program calls answer from tests/machines/<name> from the next survey on.
  void useMachine(const std::string& name) {
    answering_.reset();
    answering_.emplace(name);
    ASSERT_TRUE(answering_->loaded()) << answering_->refusal();
  }
  DiskSurvey& survey() { return fresh.survey(); }
  std::vector<DriveEntry*> records() {
    std::vector<DriveEntry*> all;
    for (DriveEntry* e = survey().head; e != nullptr; e = e->next) all.push_back(e);
    return all;
  }
  const DriveEntry& record(char letter) {
    for (DriveEntry* e = survey().head; e != nullptr; e = e->next) {
      if (e->letter == letter) return *e;
    }
    ADD_FAILURE() << "no record for " << letter;
    return *survey().head;
  }
  volsum::testing::FreshSurvey fresh;

 private:
  std::optional<volsum::testing::MachineFileAnswering> answering_;
};

TEST_F(Survey, OfficeMachine) {
  useMachine("survey-office.toml");
  survey().surveyDrives();
  const std::vector<DriveEntry*> all = records();
  ASSERT_EQ(all.size(), 24u);
  for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k]->letter, 'C' + int(k));

  const DriveEntry& c = record('C');
  EXPECT_STREQ(c.fsName, "HPFS");
  EXPECT_STREQ(c.volumeText, "SYSTEM       Ser.# 1A2B:3C4D");
  EXPECT_EQ(std::strlen(c.volumeText), 28u);
  EXPECT_EQ(c.driveType, 'L');
  EXPECT_EQ(c.removable, 0);
  EXPECT_EQ(c.excluded, 0);
  EXPECT_EQ(c.probed, 1);
  EXPECT_EQ(c.sectorsPerUnit, 4u);
  EXPECT_EQ(c.bytesPerSector, 512u);
  EXPECT_EQ(c.unitsTotal, 65524u);
  EXPECT_EQ(c.unitsFree, 1000u);

  EXPECT_STREQ(record('D').volumeText, "             Ser.# 0000:0001");  // no label: 11 blanks

  const DriveEntry& e = record('E');
  EXPECT_EQ(e.excluded, 1);
  EXPECT_EQ(e.removable, 1);
  EXPECT_EQ(e.probed, 1);
  EXPECT_STREQ(e.volumeText, "TOOLKIT      Ser.# 0000:0000");

  const DriveEntry& l = record('L');
  EXPECT_EQ(l.driveType, 'R');
  EXPECT_EQ(l.removable, 0);
  EXPECT_STREQ(l.fsName, "LAN");
  EXPECT_STREQ(l.volumeText, "\\\\SERVER1\\PUBLIC");  // attach data, not the label
  EXPECT_EQ(l.probed, 1);

  const DriveEntry& q = record('Q');  // no drive
  EXPECT_EQ(q.driveType, ' ');
  EXPECT_STREQ(q.fsName, "");
  EXPECT_STREQ(q.volumeText, "");
  EXPECT_EQ(q.probed, 0);
  EXPECT_EQ(q.unitsTotal, 0u);
  EXPECT_EQ(q.removable, 0);

  fresh.calc().computeTotals();
  EXPECT_EQ(c.capacity.low, 134193152u);
  EXPECT_EQ(c.freeSpace.low, 2048000u);
  EXPECT_EQ(survey().remoteCount, 1);
  const volsum::testing::u128 local = 134193152ull + 512ull * 64 * 60000;
  EXPECT_EQ(survey().localCapacity.high, static_cast<std::uint32_t>(local >> 32));
  EXPECT_EQ(survey().localCapacity.low, static_cast<std::uint32_t>(local));
  EXPECT_EQ(survey().remoteCapacity.low, 512u * 64 * 200000);
}

struct EdgeCase {
  char letter;
  char driveType;
  const char* fsName;
  const char* volumeText;
  std::int32_t excluded;
  std::int32_t probed;
  std::uint32_t sectorsPerUnit;
  std::uint8_t removable;
};

TEST_F(Survey, EdgeCases) {
  useMachine("survey-edge.toml");
  survey().surveyDrives();
  const EdgeCase cases[] = {
      {'C', 'L', "HPFS", "ELEVENCHARS  Ser.# FFFF:0000", 0, 1, 8, 0},
      {'D', 'L', "UNKNOWN", "             Ser.# 0000:0000", 0, 1, 0, 0},  // sizes unknown
      {'E', ' ', "", "", 0, 0, 0, 0},                                     // no drive
      {'F', 'L', "UNKNOWN", "             Ser.# 0000:0000", 0, 1, 1, 0},  // 65525 units
      {'G', 'L', "UNKNOWN", "             Ser.# 0000:0000", 0, 1, 2, 0},  // two sectors
      {'H', 'L', "UNKNOWNFS", "             Ser.# 0000:0000", 0, 1, 1, 0},
      {'I', 'L', "HPFS", "             Ser.# 0000:0000", 1, 1, 1, 0},  // 2048-byte sectors
      {'J', 'L', "CDFSX", "             Ser.# 0000:0000", 1, 1, 1, 0},
      {'K', 'L', "CDF", "             Ser.# 0000:0000", 0, 1, 1, 0},
      {'M', ' ', "CHARDEV", "DEVDATA", 0, 1, 1, 0},
      {'N', ' ', "PSEUDO", "", 0, 1, 1, 0},
      {'O', ' ', "", "", 0, 1, 1, 0},  // attach fails, allocation answers
      {'P', 'L', "FAT", "FLOPPY       Ser.# 0000:0000", 0, 1, 1, 1},
      {'R', 'R', "NFS", "server:/export/home", 0, 1, 8, 0},  // never asked: no ioctl fault
      {'Z', 'L', "JFS", "LAST         Ser.# 0000:0000", 0, 1, 1, 0},
  };
  for (const EdgeCase& want : cases) {
    const DriveEntry& got = record(want.letter);
    SCOPED_TRACE(std::string("drive ") + want.letter);
    EXPECT_EQ(got.driveType, want.driveType);
    EXPECT_STREQ(got.fsName, want.fsName);
    EXPECT_STREQ(got.volumeText, want.volumeText);
    EXPECT_EQ(got.excluded, want.excluded);
    EXPECT_EQ(got.probed, want.probed);
    EXPECT_EQ(got.sectorsPerUnit, want.sectorsPerUnit);
    EXPECT_EQ(got.removable, want.removable);
  }
  EXPECT_EQ(record('D').unitsTotal, 65524u);
  EXPECT_EQ(record('I').bytesPerSector, 2048u);
  EXPECT_EQ(survey().head->letter, 'C');  // A: and B: are never in the list
}

TEST_F(Survey, FaultsCostOneDriveEachAndShowNoPrompt) {
  useMachine("survey-faults.toml");
  DosError(FERR_ENABLEHARDERR);  // the survey must switch the pop-ups off itself
  const unsigned prompts = volsum::doscalls::hardErrorPromptCount();
  testing::internal::CaptureStderr();
  survey().surveyDrives();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(volsum::doscalls::hardErrorPromptCount(), prompts);
  EXPECT_FALSE(volsum::doscalls::hardErrorPopupsEnabled());

  // The label query of D: fails right after C:'s succeeded: no label and serial at all.
  const DriveEntry& d = record('D');
  EXPECT_STREQ(d.volumeText, "");
  EXPECT_STREQ(d.fsName, "FAT");
  EXPECT_EQ(d.probed, 1);

  const DriveEntry& e = record('E');  // attach_error
  EXPECT_EQ(e.driveType, ' ');
  EXPECT_STREQ(e.fsName, "");
  EXPECT_EQ(e.removable, 0);
  EXPECT_EQ(e.probed, 1);

  const DriveEntry& f = record('F');  // ioctl_error: no allocation query
  EXPECT_EQ(f.probed, 0);
  EXPECT_EQ(f.unitsTotal, 0u);
  EXPECT_EQ(f.removable, 1);  // as constructed

  const DriveEntry& g = record('G');  // alloc_error 21
  EXPECT_EQ(g.probed, 0);
  EXPECT_EQ(g.sectorsPerUnit, 0u);
  EXPECT_EQ(g.unitsTotal, 0u);
  EXPECT_STREQ(g.volumeText, "GONE         Ser.# 0000:0000");

  EXPECT_EQ(record('H').probed, 1);  // open_error: the 32-bit survey opens nothing
}

TEST_F(Survey, ASecondSurveyReusesTheRecords) {
  useMachine("survey-faults.toml");
  survey().surveyDrives();
  const std::vector<DriveEntry*> first = records();
  ASSERT_EQ(first.size(), 24u);
  EXPECT_EQ(record('D').unitsTotal, 100u);

  useMachine("survey-faults-later.toml");
  survey().surveyDrives();
  EXPECT_EQ(records(), first);  // the same 24 records, none added

  const DriveEntry& c = record('C');
  EXPECT_EQ(c.removable, 1);
  // D:'s removable-media query fails: it keeps the first survey's geometry and flags, even
  // though the answer byte now holds C:'s "removable".
  const DriveEntry& d = record('D');
  EXPECT_EQ(d.probed, 1);
  EXPECT_EQ(d.unitsTotal, 100u);
  EXPECT_EQ(d.removable, 0);
  EXPECT_STREQ(d.volumeText, "DATA         Ser.# 1111:2222");  // the label query works again

  const DriveEntry& h = record('H');  // gone
  EXPECT_EQ(h.probed, 0);
  EXPECT_EQ(h.driveType, ' ');
  EXPECT_STREQ(h.fsName, "");
  EXPECT_EQ(h.unitsTotal, 0u);

  const DriveEntry& k = record('K');  // new
  EXPECT_EQ(k.probed, 1);
  EXPECT_STREQ(k.volumeText, "NEW          Ser.# 0000:0000");

  fresh.calc().computeTotals();
  // Counted: D: (kept) only; C: is removable now, K: is local and counted too.
  EXPECT_EQ(survey().localCapacity.low, 100u * 512 + 10u * 512);
  EXPECT_EQ(survey().remoteCount, 0);
  EXPECT_EQ(survey().singleList, 'S');
}

// A letter that held a CD at one survey and a hard disk at the next (another machine file, a
// remount) is counted at the next: the CD mark is the survey's to make again, not the record's
// to keep. Both ways a CD is known: its file-system name and its 2048-byte sectors.
TEST(SurveyRefresh, ALetterThatHeldACdIsCountedOnceItHoldsADisk) {
  struct Cd {
    const char* fs;
    std::uint16_t bytesPerSector;
  };
  for (const Cd cd : {Cd{"CDFS", 512}, Cd{"UDF", 2048}}) {
    SCOPED_TRACE(cd.fs);
    volsum::machine::testing::FakeMachine machine;
    machine.addLocal('C', {512, 1, 100, 10}).fs = "HPFS";
    machine.addLocal('E', {cd.bytesPerSector, 1, 300, 0}).fs = cd.fs;
    const volsum::doscalls::ScopedCallsMachine answering(machine);
    volsum::testing::FreshSurvey fresh;
    fresh.survey().surveyDrives();
    fresh.calc().computeTotals();
    EXPECT_EQ(fresh.survey().localCapacity.low, 100u * 512);  // the CD is left out

    machine.addLocal('E', {512, 8, 1000, 500}).fs = "JFS";
    fresh.survey().surveyDrives();
    fresh.calc().computeTotals();
    EXPECT_EQ(fresh.survey().localCapacity.low, 100u * 512 + 1000u * 8 * 512);
    EXPECT_EQ(fresh.survey().localFree.low, 10u * 512 + 500u * 8 * 512);
  }
}

// The survey's first query (the attach query of C:) brings the model up to date, once per
// survey: a machine that changed between two surveys is seen by the second.
TEST(SurveyRefresh, EachSurveyBringsTheModelUpToDateOnce) {
  volsum::machine::testing::FakeMachine machine;
  machine.addLocal('C', {512, 1, 100, 10});
  const volsum::doscalls::ScopedCallsMachine answering(machine);
  volsum::testing::FreshSurvey fresh;
  fresh.survey().surveyDrives();
  EXPECT_EQ(machine.refreshes, 1);
  machine.addLocal('D', {512, 1, 200, 20});
  fresh.survey().surveyDrives();
  EXPECT_EQ(machine.refreshes, 2);
  EXPECT_EQ(fresh.survey().head->next->unitsTotal, 200u);
}

}  // namespace
