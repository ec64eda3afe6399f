// The stuck FUSE file system itself: in its interruptible mode a caller's signal ends the
// waiting statfs with EINTR, and the file system is still there for the next caller.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/inner_half.h"
#include "tests/support/scratch_mounts.h"

namespace {

TEST(StuckFsInPrivateNamespace, AnInterruptEndsTheRequestAndTheFileSystemStays) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  volsum::testing::runInnerHalfInPrivateNamespace(
      "InnerStuckFs.AnInterruptEndsTheRequestAndTheFileSystemStays");
}

void onAlarm(int) {}

/// What a caller interrupted while it waits in statvfs(path) sees: the errno of its statvfs
/// (0: it succeeded), or -1 when the call had not ended five seconds after the signal.
int errnoOfAnInterruptedStatvfs(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    struct sigaction action {};
    action.sa_handler = onAlarm;  // a signal that interrupts, not one that ends the caller
    sigaction(SIGALRM, &action, nullptr);
    alarm(1);
    struct statvfs st {};
    const int result = statvfs(path.c_str(), &st);
    _exit(result == 0 ? 0 : errno);
  }
  if (child < 0) return -2;
  int status = 0;
  for (int i = 0; i < 600; ++i) {
    if (waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return -1;
}

class InnerStuckFs : public volsum::testing::InnerHalf {};

TEST_F(InnerStuckFs, AnInterruptEndsTheRequestAndTheFileSystemStays) {
  volsum::testing::ScratchMounts scratch("volsum-stuckfs");
  ASSERT_FALSE(scratch.dir().empty());
  const std::string f = scratch.makeDir("f");
  if (std::string why; !scratch.startFuse(VOLSUM_FUSE_STUCK, f, {"--interruptible"}, why)) {
    GTEST_SKIP() << "a FUSE file system cannot be mounted here: " << why;
  }
  for (int round = 1; round <= 3; ++round) {
    // Each interrupted statfs fails as interrupted, not as a connection the server left.
    const int interrupted = errnoOfAnInterruptedStatvfs(f);
    EXPECT_EQ(interrupted, EINTR) << "round " << round << ": "
                                  << (interrupted > 0 ? std::strerror(interrupted) : "no end");
    // The file system still answers a lookup (no entry is cached for a missing name).
    struct stat st {};
    errno = 0;
    EXPECT_EQ(stat((f + "/missing").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT) << "round " << round << ": " << std::strerror(errno);
  }
}

}  // namespace
