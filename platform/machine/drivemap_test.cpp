// drivemap's lines over a made-up mount table: no root, no mounts needed. The volumes' mount
// points do not exist, so every lettered one is "not ready" except "/".

#include "platform/machine/drivemap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace volsum::machine {
namespace {

TEST(DriveMap, OneCleanLinePerVolumeAndNoLetterBeyondZ) {
  char path[] = "/tmp/volsum-drivemap-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream table(path);
    table << "1 0 254:0 / / rw - ext4 /dev/volsum-none rw\n";
    // A mount point and a source carrying an escape sequence and a line break.
    table << "2 1 0:40 / /nonexistent/a\\033[2Jb rw - nfs4 srv:/x\\012y rw\n";
    for (int k = 1; k <= 24; ++k) {
      char line[128];
      std::snprintf(line, sizeof line,
                    "%d 1 8:%d / /nonexistent/v%02d rw - ext4 /dev/volsum-v%d rw\n", k + 2, k, k,
                    k);
      table << line;
    }
  }
  HostMachine machine(std::chrono::milliseconds(2000), path, "/nonexistent-sysfs");
  const std::string text = driveMapText(machine);
  std::remove(path);

  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 26u) << text;
  EXPECT_EQ(lines[0], "C:  /  EXT4  /dev/volsum-none  ready");
  EXPECT_EQ(lines[1], "D:  /nonexistent/a?[2Jb  NFS  srv:/x?y  not ready");
  EXPECT_EQ(lines[2], "E:  /nonexistent/v01  EXT4  /dev/volsum-v1  not ready");
  EXPECT_EQ(lines[23], "Z:  /nonexistent/v22  EXT4  /dev/volsum-v22  not ready");
  EXPECT_EQ(lines[24], "--  /nonexistent/v23  EXT4  /dev/volsum-v23  no letter left");
  EXPECT_EQ(lines[25], "--  /nonexistent/v24  EXT4  /dev/volsum-v24  no letter left");
  for (const char c : text) {
    EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F));
  }
  // The network volume's attach data is its mount source, cleaned.
  ASSERT_NE(machine.drive('D'), nullptr);
  EXPECT_EQ(machine.drive('D')->attach, Attach::Remote);
  EXPECT_EQ(machine.drive('D')->data, "srv:/x?y");
  EXPECT_EQ(machine.drive('D')->dos.redirect, "srv:/x?y");
  EXPECT_TRUE(machine.drive('D')->dos.removableCarry);
  EXPECT_EQ(machine.allocation('D').error, kErrorNotReady);
  EXPECT_EQ(machine.allocation('A').error, kErrorInvalidDrive);
  EXPECT_TRUE(machine.info().dosLongNames);
  EXPECT_TRUE(machine.info().dosExtendedFree);
}

TEST(DriveMap, DeadlineFromTheEnvironment) {
  setenv(kDeadlineVariable, "250", 1);
  EXPECT_EQ(deadlineFromEnvironment().count(), 250);
  setenv(kDeadlineVariable, "0", 1);
  EXPECT_EQ(deadlineFromEnvironment().count(), kDefaultDeadlineMs);
  setenv(kDeadlineVariable, "12abc", 1);
  EXPECT_EQ(deadlineFromEnvironment().count(), kDefaultDeadlineMs);
  unsetenv(kDeadlineVariable);
  EXPECT_EQ(deadlineFromEnvironment().count(), kDefaultDeadlineMs);
}

}  // namespace
}  // namespace volsum::machine
