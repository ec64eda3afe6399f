// The 16-bit survey: each local drive opened, asked through its handle and closed within its
// own step; the open's answers 3 and 4 count the drive as fixed, any other leaves it as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "core/size_calculator.h"
#include "core/test_support.h"
#include "platform/doscalls/doscalls.h"
#include "platform/machine/file_machine.h"

namespace {

using volsum::machine::FileMachine;

struct HandleEvent {
  char letter;
  bool opened;
  bool operator==(const HandleEvent&) const = default;
};
std::vector<HandleEvent> gEvents;
void recordHandle(char letter, bool opened, USHORT) { gEvents.push_back({letter, opened}); }

class Survey16 : public testing::Test {
 protected:
  void SetUp() override {
    gEvents.clear();
    volsum::doscalls::setDriveHandleObserver(recordHandle);
  }
  void TearDown() override { volsum::doscalls::setDriveHandleObserver(nullptr); }
  void useMachine(const std::string& name) {
    std::string refusal;
    auto next =
        FileMachine::load(std::string(VOLSUM_SOURCE_DIR) + "/tests/machines/" + name, refusal);
    ASSERT_NE(next, nullptr) << refusal;
    answering_.reset();
    machine_ = std::move(next);
    answering_.emplace(*machine_);
  }
  const DriveEntry& record(char letter) {
    for (DriveEntry* e = fresh.survey().head; e != nullptr; e = e->next) {
      if (e->letter == letter) return *e;
    }
    ADD_FAILURE() << "no record for " << letter;
    return *fresh.survey().head;
  }
  volsum::testing::FreshSurvey fresh;

 private:
  std::unique_ptr<FileMachine> machine_;
  std::optional<volsum::doscalls::ScopedCallsMachine> answering_;
};

TEST_F(Survey16, OpensOnlyLocalDrivesAndClosesEachWithinItsStep) {
  useMachine("survey16.toml");
  fresh.survey().surveyDrives();
  // C: fixed, G: device call fails, H: removable; D: E: F: fail to open; L: remote and the
  // empty letters are never opened.
  const std::vector<HandleEvent> expected = {{'C', true},  {'C', false}, {'G', true},
                                             {'G', false}, {'H', true},  {'H', false}};
  EXPECT_EQ(gEvents, expected);
  EXPECT_EQ(volsum::doscalls::openDriveHandles(), 0u);
  EXPECT_EQ(fresh.survey().deviceHandle, -1);
}

TEST_F(Survey16, RecordsFollowTheOpensAnswers) {
  useMachine("survey16.toml");
  fresh.survey().surveyDrives();
  struct Case {
    char letter;
    int probed, removable;
  } cases[] = {
      {'C', 1, 0},  // opened, asked, closed
      {'D', 1, 0},  // open answers 3: a fixed disk, its allocation asked
      {'E', 1, 0},  // open answers 4: the same
      {'F', 0, 1},  // open answers 32: left as created (removable 1), unprobed, not listed
      {'G', 0, 1},  // device call fails: allocation skipped, the record as it was
      {'H', 1, 1},  // removable: listed, not counted
      {'L', 1, 0},  // remote: never opened
  };
  for (const Case& c : cases) {
    const DriveEntry& e = record(c.letter);
    EXPECT_EQ(e.probed, c.probed) << c.letter;
    EXPECT_EQ(e.removable, c.removable) << c.letter;
  }
  EXPECT_EQ(record('D').unitsTotal, 40000u);
  EXPECT_EQ(record('F').unitsTotal, 0u);
  fresh.calc().computeTotals();
  // C: + D: + E: local (H: removable and F:, G: unprobed are not counted), L: remote.
  const std::uint64_t local = 512ull * (4 * 65524 + 8 * 40000 + 8 * 30000);
  const BigSize& counted = fresh.survey().localCapacity;
  EXPECT_EQ((std::uint64_t{counted.high} << 32) | counted.low, local);
}

TEST_F(Survey16, TheSixteenBitAnswerLayoutsAreReadWhereTheyLie) {
  useMachine("survey16.toml");
  fresh.survey().surveyDrives();
  EXPECT_STREQ(record('C').fsName, "HPFS");
  EXPECT_STREQ(record('C').volumeText, "SYSTEM       Ser.# 1A2B:3C4D");
  EXPECT_EQ(record('C').sectorsPerUnit, 4u);
  EXPECT_EQ(record('C').bytesPerSector, 512u);
  EXPECT_EQ(record('C').unitsFree, 1000u);
  EXPECT_STREQ(record('L').fsName, "LAN");
  EXPECT_STREQ(record('L').volumeText, "\\\\SERVER\\SHARE");
  EXPECT_EQ(record('L').driveType, 'R');
}

TEST_F(Survey16, AFailingOpenOnALaterSurveyKeepsTheEarlierValues) {
  useMachine("survey16-before.toml");
  fresh.survey().surveyDrives();
  ASSERT_EQ(record('F').probed, 1);
  ASSERT_EQ(record('F').unitsFree, 7000u);
  useMachine("survey16.toml");  // now F: cannot be opened (32) and has other figures
  gEvents.clear();
  fresh.survey().surveyDrives();
  EXPECT_EQ(record('F').probed, 1);
  EXPECT_EQ(record('F').unitsFree, 7000u);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), HandleEvent{'F', true}), 0);
}

TEST_F(Survey16, NoHandleIsLeftAfterAThousandRefreshes) {
  useMachine("survey16.toml");
  const std::size_t before = volsum::doscalls::openDriveHandles();
  for (int n = 0; n < 1000; ++n) {
    fresh.survey().surveyDrives();
    ASSERT_EQ(volsum::doscalls::openDriveHandles(), before) << "after survey " << n + 1;
  }
  // Three opens and three closes a survey.
  EXPECT_EQ(gEvents.size(), 6000u);
}

}  // namespace
