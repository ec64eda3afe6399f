#include "platform/machine/deadline_statvfs.h"

#include <gtest/gtest.h>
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

}  // namespace
}  // namespace volsum::machine
