// The 32-bit survey over this Linux host's real volumes, in a private mount namespace: a
// loop-mounted ext4 volume is listed with its label, serial and sizes, and a FUSE volume whose
// statfs never answers costs that one drive, not the survey.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "core/size_calculator.h"
#include "core/test_support.h"
#include "platform/machine/host_machine.h"
#include "tests/support/command.h"
#include "tests/support/inner_half.h"

namespace {

using volsum::testing::loopDevicesUnusable;
using volsum::testing::runArgv;

// The outer half only checks that the host has what the test needs, skipping where it does not,
// and then starts the inner half.
TEST(SurveyOnTheHost, InAPrivateMountNamespace) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  if (access("/dev/loop-control", R_OK | W_OK) != 0) GTEST_SKIP() << "no loop devices here";
  if (!runArgv({"mkfs.ext4", "-V"}, {}, std::chrono::milliseconds(10000)).ok()) {
    GTEST_SKIP() << "no mkfs.ext4 here";
  }
  if (access(VOLSUM_FUSE_STUCK, X_OK) != 0)
    GTEST_SKIP() << "the FUSE test file system was not built";
  // This string names the TEST_F below, so the two must be renamed together.
  volsum::testing::runInnerHalfInPrivateNamespace(
      "InnerSurveyInNamespace.OneStuckVolumeCostsOneDrive", {.env = {"VOLSUM_DEADLINE_MS=300"}});
}

class InnerSurveyInNamespace : public volsum::testing::InnerHalf {
 protected:
  void SetUp() override {
    InnerHalf::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be tested for here.
    if (IsSkipped()) return;
    // The test needs the host's own volumes, and a machine file named here would replace them.
    unsetenv("VOLSUM_MACHINE");
    // Orphaned descendants are handed to this process, so the waitpid loop in TearDown can reap
    // them too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    char pattern[] = "/tmp/volsum-os2-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    if (const std::string why = loopDevicesUnusable(dir_); !why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    // Guards against -1, the value before the fork and after a failed one: kill would take it to
    // mean every process it may signal.
    if (daemon_ > 0) {
      kill(daemon_, SIGKILL);
      waitpid(daemon_, nullptr, 0);
    }
    // The mounts go after their daemon and before the directory, so that rm does not descend into
    // a mounted volume.
    for (const std::string& target : mounted_) {
      runArgv({"umount", "-l", target}, {}, std::chrono::milliseconds(10000));
    }
    if (!dir_.empty()) runArgv({"rm", "-rf", dir_}, {}, std::chrono::milliseconds(10000));
    // waitpid gives 0 while children still run and -1 once none are left, so the loop ends early
    // when all are reaped and sleeps 40 x 5 = 200 ms at most.
    for (int i = 0; i < 40 && waitpid(-1, nullptr, WNOHANG) >= 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::string dir_;
  std::vector<std::string> mounted_;
  pid_t daemon_ = -1;
};

// Reads the mount table instead of touching the path, which could block on the stuck volume. The
// blanks around the path make it match a whole field, so /disk is not found in /disk2.
bool listed(const std::string& path) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string text((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
  return text.find(" " + path + " ") != std::string::npos;
}

TEST_F(InnerSurveyInNamespace, OneStuckVolumeCostsOneDrive) {
  const std::string image = dir_ + "/v.img";
  const std::string disk = dir_ + "/disk";
  const std::string stuck = dir_ + "/stuck";
  ASSERT_TRUE(runArgv({"truncate", "-s", "16M", image}).ok());
  // The UUID is fixed because its first eight digits, 12345678, come back as the serial 1234:5678
  // checked below.
  ASSERT_TRUE(runArgv({"mkfs.ext4", "-q", "-F", "-L", "HOSTVOL", "-U",
                       "12345678-9abc-def0-1234-56789abcdef0", image})
                  .ok());
  ASSERT_TRUE(runArgv({"mkdir", disk, stuck}).ok());
  ASSERT_TRUE(runArgv({"mount", "-o", "loop", image, disk}).ok());
  mounted_.push_back(disk);
  daemon_ = fork();
  if (daemon_ == 0) {
    execl(VOLSUM_FUSE_STUCK, VOLSUM_FUSE_STUCK, stuck.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit ends the child without running the rest of the test or
    // the parent's exit handlers in it.
    _exit(127);
  }
  // The daemon mounts in its own time, so the table is polled for up to 100 x 50 ms, about 5
  // seconds.
  for (int i = 0; i < 100 && !listed(stuck); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!listed(stuck)) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  mounted_.push_back(stuck);

  auto& host = dynamic_cast<volsum::machine::HostMachine&>(volsum::machine::processMachine());
  // Refreshed after both mounts so that they are among the volumes. Their letters depend on what
  // else the host has mounted, so they are looked up by mount point.
  host.refresh();
  char diskLetter = 0;
  char stuckLetter = 0;
  for (const auto& volume : host.volumes()) {
    if (volume.drive.mountPoint == disk) diskLetter = volume.drive.letter;
    if (volume.drive.mountPoint == stuck) stuckLetter = volume.drive.letter;
  }
  ASSERT_NE(diskLetter, 0);
  ASSERT_NE(stuckLetter, 0);

  volsum::testing::FreshSurvey fresh;
  // The second round goes over the same records while the volume is still stuck, to show that the
  // cost does not grow with each survey.
  for (int round = 0; round < 2; ++round) {
    const auto start = std::chrono::steady_clock::now();
    fresh.survey().surveyDrives();
    // Far above the 300 ms deadline, to leave room for a slow host, yet a survey that waited on
    // the stuck volume would fail it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    fresh.calc().computeTotals();
    const DriveEntry* d = nullptr;
    const DriveEntry* s = nullptr;
    const DriveEntry* c = nullptr;
    for (DriveEntry* e = fresh.survey().head; e != nullptr; e = e->next) {
      if (e->letter == diskLetter) d = e;
      if (e->letter == stuckLetter) s = e;
      if (e->letter == 'C') c = e;
    }
    ASSERT_TRUE(d && s && c);
    EXPECT_EQ(c->probed, 1);
    EXPECT_EQ(d->driveType, 'L');
    EXPECT_STREQ(d->fsName, "EXT4");
    EXPECT_STREQ(d->volumeText, "HOSTVOL      Ser.# 1234:5678");
    EXPECT_EQ(d->probed, 1);
    EXPECT_EQ(d->removable, 0);
    struct statvfs st {};
    ASSERT_EQ(statvfs(disk.c_str(), &st), 0);
    // Widened before multiplying, then compared as two 32-bit halves; for this 16 MiB image the
    // high half is 0.
    const volsum::testing::u128 capacity =
        static_cast<volsum::testing::u128>(st.f_frsize) * st.f_blocks;
    EXPECT_EQ(d->capacity.high, static_cast<std::uint32_t>(capacity >> 32));
    EXPECT_EQ(d->capacity.low, static_cast<std::uint32_t>(capacity));
    EXPECT_EQ(s->driveType, 'R');
    EXPECT_STREQ(s->fsName, "VOLSUMSTUCK");
    EXPECT_STREQ(s->volumeText, "127.0.0.1:/stuck");
    // The attach query still gives the stuck drive its type, name and source; only its sizes are
    // missing.
    EXPECT_EQ(s->probed, 0);
    // One child is expected after both rounds, so the second survey must not leave another one
    // waiting beside the first.
    EXPECT_EQ(host.childrenAlive(), 1u) << "round " << round;
  }
}

}  // namespace
