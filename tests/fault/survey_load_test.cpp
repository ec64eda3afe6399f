// Many refreshes in a row: the OS/2 survey and the totals, as the main dialog runs them at every
// Refresh press, 1000 times over a machine file and over this host. Expected: no growth of the
// resident memory, of the open descriptors or of the child processes (the host's deadline
// helpers). Each source runs in a process of its own, since the machine is chosen once per
// process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "core/size_calculator.h"
#include "core/test_support.h"
#include "tests/fault/fault_support.h"

namespace {

using namespace volsum::testing;  // NOLINT: the fault suite uses most of its support

#if defined(__SANITIZE_ADDRESS__)
constexpr long kRssSlackKiB = 768;
#else
constexpr long kRssSlackKiB = 256;
#endif

/// Runs the survey and the totals as one Refresh does; returns the number of listed drives.
int refresh() {
  theDiskSurvey->surveyDrives();
  theSizeCalculator->computeTotals();
  int probed = 0;
  for (DriveEntry* e = theDiskSurvey->head; e != nullptr; e = e->next) probed += e->probed;
  return probed;
}

// The measured run, in a process of its own (started by the tests below).
class InnerSurveyLoad : public InnerHalf {};

TEST_F(InnerSurveyLoad, AThousandRefreshes) {
  ::volsum::testing::FreshSurvey fresh;
  for (int i = 0; i < 200; ++i) refresh();  // every buffer and heap page at its working size
  const int drives = refresh();
  EXPECT_GT(drives, 0);
  const Footprint before = footprintOf(getpid());
  const char* count = std::getenv("VOLSUM_FAULT_LOAD_COUNT");  // to look further by hand
  const int times = count != nullptr ? std::atoi(count) : 1000;
  for (int i = 0; i < times; ++i) ASSERT_EQ(refresh(), drives) << "refresh " << i;
  const Footprint after = footprintOf(getpid());
  std::printf("resident %ld -> %ld KiB, descriptors %ld -> %ld, children %ld -> %ld\n",
              before.rssKiB, after.rssKiB, before.descriptors, after.descriptors, before.children,
              after.children);
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_LE(after.children, before.children) << "deadline helpers pile up";
  // A few heap pages may still be touched for the first time (about 100 KiB, whatever the
  // count); 300 bytes kept per refresh would pass the bound. Under the sanitizers their own
  // bookkeeping touches more, and the leak checker at exit watches what is lost.
  EXPECT_LE(after.rssKiB - before.rssKiB, kRssSlackKiB) << "KiB grown over the refreshes";
}

void runLoad(const std::vector<std::string>& env) {
  std::vector<std::string> all = env;
  all.push_back("ASAN_OPTIONS=quarantine_size_mb=0");  // freed memory reused at once
  runInnerHalf("InnerSurveyLoad.AThousandRefreshes",
               {.env = all, .timeout = std::chrono::milliseconds(180000)});
}

TEST(SurveyLoad, OverAMachineFile) {
  runLoad(
      {"VOLSUM_MACHINE=" + std::string(VOLSUM_SOURCE_DIR) + "/tests/machines/survey-office.toml"});
}

TEST(SurveyLoad, OverThisHost) { runLoad({"VOLSUM_MACHINE", "VOLSUM_DEADLINE_MS=3000"}); }

}  // namespace
