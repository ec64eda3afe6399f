// Mounts that are not what the mount table says any more, or twice what it says: one that
// disappears between the table's read and statvfs, one hidden when its parent directory is
// mounted over, one mounted over at its own point, a bind mount. Expected: a drive whose mount
// is gone or hidden is not ready (never the figures of the volume below it under its letter);
// the covering and the bound volumes count once.

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/machine/drivemap.h"
#include "platform/machine/host_machine.h"
#include "tests/fault/fault_support.h"

namespace {

using namespace volsum::testing;  // NOLINT: the fault suite uses most of its support

using volsum::machine::HostDrive;
using volsum::machine::HostMachine;

TEST(Mounts, VanishedAndHidden) {
  runInnerHalfInPrivateNamespace("InnerFault.VanishedAndHiddenMounts");
}
TEST(Mounts, OverMountedAndBound) {
  runInnerHalfInPrivateNamespace("InnerFault.OverMountedAndBoundMounts");
}

const HostDrive* volumeAt(const HostMachine& m, const std::string& path) {
  for (const HostDrive& volume : m.volumes()) {
    if (volume.drive.mountPoint == path) return &volume;
  }
  return nullptr;
}

/// A copy of this namespace's mount table as it is now.
std::string snapshotMountTable(const std::string& dir) {
  const std::string path = dir + "/mountinfo";
  std::ifstream in("/proc/self/mountinfo");
  std::ofstream(path) << in.rdbuf();
  return path;
}

TEST_F(InnerFault, VanishedAndHiddenMounts) {
  ScratchMounts scratch("volsum-fault");
  std::string why;
  // Gone: mounted when the table is read, unmounted before its size is asked.
  const std::string gone = scratch.makeDir("gone");
  if (!scratch.mountExt4({"GONE"}, gone, why)) GTEST_SKIP() << why;
  // Hidden: mounted at parent/inner, then parent is mounted over by a volume that has an
  // "inner" directory of its own.
  const std::string parent = scratch.makeDir("parent");
  const std::string inner = scratch.makeDir("parent/inner");
  if (!scratch.mountExt4({"HIDDEN"}, inner, why)) GTEST_SKIP() << why;
  if (!scratch.mountExt4({"COVER"}, parent, why)) GTEST_SKIP() << why;
  scratch.makeDir("parent/inner");
  const std::string table = snapshotMountTable(scratch.dir());
  ASSERT_TRUE(scratch.unmount(gone));

  HostMachine machine(std::chrono::milliseconds(3000), table);
  const HostDrive* goneVolume = volumeAt(machine, gone);
  const HostDrive* hiddenVolume = volumeAt(machine, inner);
  const HostDrive* coverVolume = volumeAt(machine, parent);
  ASSERT_NE(goneVolume, nullptr) << volsum::machine::driveMapText(machine);
  ASSERT_NE(hiddenVolume, nullptr) << volsum::machine::driveMapText(machine);
  ASSERT_NE(coverVolume, nullptr) << volsum::machine::driveMapText(machine);
  EXPECT_EQ(machine.allocationOf(*goneVolume).fault, volsum::machine::Fault::notReady())
      << "the figures of the volume below a vanished mount passed for its own";
  EXPECT_EQ(machine.allocationOf(*hiddenVolume).fault, volsum::machine::Fault::notReady())
      << "the figures of the covering volume passed for the hidden one's";
  const volsum::machine::AllocationAnswer cover = machine.allocationOf(*coverVolume);
  ASSERT_FALSE(cover.fault);
  struct statvfs st {};
  ASSERT_EQ(statvfs(parent.c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(cover.geometry.unitsTotal) * cover.geometry.sectorsPerUnit *
                cover.geometry.bytesPerSector,
            st.f_blocks * st.f_frsize);
  const std::string map = volsum::machine::driveMapText(machine);
  EXPECT_NE(map.find("  " + gone + "  EXT4  "), std::string::npos) << map;
  EXPECT_NE(map.find("  not ready\n"), std::string::npos) << map;
}

TEST_F(InnerFault, OverMountedAndBoundMounts) {
  ScratchMounts scratch("volsum-fault");
  std::string why;
  // Two volumes at one point: only the one on top is a drive.
  const std::string point = scratch.makeDir("point");
  if (!scratch.mountExt4({"UNDER"}, point, why)) GTEST_SKIP() << why;
  if (!scratch.mountExt4({"ONTOP"}, point, why)) GTEST_SKIP() << why;
  // A volume and a bind mount of it: one drive.
  const std::string real = scratch.makeDir("real");
  const std::string bound = scratch.makeDir("bound");
  if (!scratch.mountExt4({"BOUND"}, real, why)) GTEST_SKIP() << why;
  if (!scratch.mount({"--bind", real}, bound, why)) GTEST_SKIP() << why;

  const CommandResult listing = runArgv({VOLSUMD_PATH, "/T", "/S"}, {"VOLSUM_MACHINE"});
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = listing.out.find(text); at != std::string::npos;
         at = listing.out.find(text, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count(" ONTOP "), 1u) << listing.out;
  EXPECT_EQ(count(" UNDER "), 0u) << listing.out;
  EXPECT_EQ(count(" BOUND "), 1u) << listing.out;
  const CommandResult map = runArgv({VOLSUM_DRIVEMAP}, {});
  EXPECT_NE(map.out.find("  " + point + "  EXT4  "), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("  " + real + "  EXT4  "), std::string::npos) << map.out;
  EXPECT_EQ(map.out.find("  " + bound + "  "), std::string::npos) << map.out;
}

}  // namespace
