#include "platform/machine/deadline_statvfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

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

}  // namespace
}  // namespace volsum::machine
