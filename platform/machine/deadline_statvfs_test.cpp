#include "platform/machine/deadline_statvfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/machine/mount_info.h"
#include "tests/support/command.h"
#include "tests/support/inner_half.h"
#include "tests/support/scratch_mounts.h"

namespace volsum::machine {
namespace {

TEST(DeadlineStatvfs, AnswersFromAChildAndReapsIt) {
  DeadlineStatvfs asker(std::chrono::milliseconds(5000));
  asker.start("root", "/");
  asker.start("missing", "/nonexistent/volsum");
  const std::optional<VolumeAnswer> root = asker.collect("root");
  ASSERT_TRUE(root.has_value());
  ASSERT_TRUE(root->size.has_value());
  struct statvfs st {};
  ASSERT_EQ(statvfs("/", &st), 0);
  EXPECT_EQ(root->size->fragmentSize, st.f_frsize);
  EXPECT_EQ(root->size->blocks, st.f_blocks);
  EXPECT_EQ(root->superblock.type, "");  // no device named, none probed
  const std::optional<VolumeAnswer> missing = asker.collect("missing");
  ASSERT_TRUE(missing.has_value());         // answered in time ...
  EXPECT_FALSE(missing->size.has_value());  // ... that the system refused: not ready
  EXPECT_FALSE(asker.collect("never-started").has_value());
  // One answer per start: asking again gives the same answer without a new child.
  EXPECT_TRUE(asker.collect("root").has_value());
  EXPECT_EQ(asker.childrenAlive(), 0u);
  asker.start("root", "/", "/nonexistent/device");
  EXPECT_EQ(asker.childrenAlive(), 1u);
  EXPECT_TRUE(asker.collect("root").has_value());
  EXPECT_EQ(asker.childrenAlive(), 0u);
}

// A path that is no longer the mount the table named (unmounted or covered since) leads to the
// volume below: its figures are not given as this volume's.
TEST(DeadlineStatvfs, SizeOnlyOfTheMountTheTableNamed) {
  struct statx root {};
  ASSERT_EQ(statx(AT_FDCWD, "/", 0, STATX_MNT_ID, &root), 0);
  if ((root.stx_mask & STATX_MNT_ID) == 0) GTEST_SKIP() << "no mount ids on this kernel";
  DeadlineStatvfs asker(std::chrono::milliseconds(5000));
  const int id = static_cast<int>(root.stx_mnt_id);
  asker.start("same", "/", "", id);
  asker.start("other", "/", "", id + 1000000);
  const std::optional<VolumeAnswer> same = asker.collect("same");
  const std::optional<VolumeAnswer> other = asker.collect("other");
  ASSERT_TRUE(same.has_value() && other.has_value());
  EXPECT_TRUE(same->size.has_value());
  EXPECT_FALSE(other->size.has_value());
}

// The label and UUID of a mounted volume are asked of the mount itself, through the handle the
// size is asked of; they are the volume's own or none, never those of a volume mounted over it.
TEST(DeadlineStatvfsOnMounts, LabelOfTheMountNeverOfAnother) {
  if (access("/dev/loop-control", R_OK | W_OK) != 0) GTEST_SKIP() << "no loop devices here";
  if (!volsum::testing::runArgv({"mkfs.ext4", "-V"}).ok()) GTEST_SKIP() << "no mkfs.ext4 here";
  volsum::testing::runInnerHalfInPrivateNamespace(
      "InnerDeadlineStatvfsOnMounts.LabelOfTheMountNeverOfAnother");
}

class InnerDeadlineStatvfsOnMounts : public volsum::testing::InnerHalf {};

TEST_F(InnerDeadlineStatvfsOnMounts, LabelOfTheMountNeverOfAnother) {
  volsum::testing::ScratchMounts scratch("volsum-asker");
  ASSERT_FALSE(scratch.dir().empty());
  if (const std::string why = volsum::testing::loopDevicesUnusable(scratch.dir()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string target = scratch.makeDir("v");
  std::string why;
  ASSERT_TRUE(scratch.mountExt4({.label = "OWN", .uuid = "12345678-9abc-def0-1234-56789abcdef0"},
                                target, why))
      << why;
  std::string text;
  ASSERT_TRUE(readWholeFile("/proc/self/mountinfo", text));
  MountEntry own;
  for (const MountEntry& m : parseMountInfo(text)) {
    if (m.target == target) own = m;
  }
  ASSERT_GE(own.mountId, 0);
  const std::string uuid = "12345678-9abc-def0-1234-56789abcdef0";

  // Asked of the mount, the answer needs no readable device: here and from a helper alike.
  DeadlineStatvfs asker(std::chrono::milliseconds(5000));
  asker.answerHere("here", target, "/nonexistent/device", own.mountId, "ext4");
  asker.start("helper", target, "/nonexistent/device", own.mountId, "ext4");
  for (const char* key : {"here", "helper"}) {
    SCOPED_TRACE(key);
    const std::optional<VolumeAnswer> answer = asker.collect(key);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->size.has_value());
    EXPECT_EQ(answer->superblock.label, "OWN");
    EXPECT_EQ(answer->superblock.uuid, uuid);
  }

  // Covered by another volume since the table was read: the cover's figures are not this
  // volume's. The label then comes from the device the table named, or is not known.
  ASSERT_TRUE(scratch.mountExt4({.label = "COVER"}, target, why)) << why;
  asker.answerHere("covered", target, own.source, own.mountId, "ext4");
  asker.answerHere("covered-no-device", target, "/nonexistent/device", own.mountId, "ext4");
  const std::optional<VolumeAnswer> covered = asker.collect("covered");
  const std::optional<VolumeAnswer> unknown = asker.collect("covered-no-device");
  ASSERT_TRUE(covered.has_value() && unknown.has_value());
  EXPECT_FALSE(covered->size.has_value());
  EXPECT_EQ(covered->superblock.label, "OWN");
  EXPECT_EQ(covered->superblock.uuid, uuid);
  EXPECT_FALSE(unknown->size.has_value());
  EXPECT_EQ(unknown->superblock.label, "");
  EXPECT_EQ(unknown->superblock.uuid, "");
}

}  // namespace
}  // namespace volsum::machine
