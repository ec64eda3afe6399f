// The direct superblock reader against libblkid on real images made by mkfs, and against
// damaged bytes.

#include "platform/machine/superblock_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/machine/host_machine.h"
#include "platform/machine/mount_info.h"
#include "tests/support/command.h"

namespace volsum::machine {
namespace {

using volsum::testing::runArgv;

class ImageDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/volsum-superblock-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { runArgv({"rm", "-rf", dir_}); }

  /// A sparse image of size bytes made by argv (the image path appended); "" when the tool is
  /// missing or fails, with the reason in why.
  std::string makeImage(const std::string& name, const std::string& size,
                        std::vector<std::string> argv, std::string& why) {
    const std::string image = dir_ + "/" + name;
    if (!runArgv({"truncate", "-s", size, image}).ok()) return why = "truncate failed", "";
    argv.push_back(image);
    const auto made = runArgv(argv, {}, std::chrono::milliseconds(60000));
    if (!made.ok()) return why = argv[0] + ": " + made.describe(), "";
    return image;
  }

  std::string dir_;
};

struct ImageCase {
  const char* mountType;
  const char* size;
  std::vector<std::string> mkfs;
  const char* label;  ///< what both readers must find
};

TEST_F(ImageDir, AgreesWithLibblkidOnImagesMkfsMade) {
  const std::vector<ImageCase> cases = {
      {"ext2", "8M", {"mkfs.ext2", "-q", "-F", "-L", "PLAIN"}, "PLAIN"},
      {"ext3", "8M", {"mkfs.ext3", "-q", "-F", "-L", "JOURNAL  "}, "JOURNAL"},
      {"ext4", "8M", {"mkfs.ext4", "-q", "-F", "-L", "SIXTEEN_CHARS_16"}, "SIXTEEN_CHARS_16"},
      {"ext4", "8M", {"mkfs.ext4", "-q", "-F", "-L", "K\xC3\xA4se"}, "K\xC3\xA4se"},
      {"ext4", "8M", {"mkfs.ext4", "-q", "-F"}, ""},
      {"ext4", "8M", {"mkfs.ext4", "-q", "-F", "-U", "clear", "-L", "NOUUID"}, "NOUUID"},
      {"btrfs", "120M", {"mkfs.btrfs", "-q", "-f", "-L", "BUTTER"}, "BUTTER"},
      {"btrfs",
       "120M",
       {"mkfs.btrfs", "-q", "-f", "-L", "a label  with spaces "},
       "a label  with spaces"},
  };
  int n = 0;
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.mkfs[0] + " " + c.mkfs.back());
    std::string why;
    const std::string image = makeImage("img" + std::to_string(n++), c.size, c.mkfs, why);
    if (image.empty()) {
      std::printf("skipped %s: %s\n", c.mkfs[0].c_str(), why.c_str());
      continue;
    }
    const std::optional<Superblock> own = readOwnSuperblock(image, c.mountType);
    const Superblock reference = probeWithLibblkid(image, c.mountType);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->label, c.label);
    EXPECT_EQ(own->label, reference.label);
    EXPECT_EQ(own->uuid, reference.uuid);
    EXPECT_EQ(own->type, reference.type);
    EXPECT_EQ(own->version, reference.version);
    EXPECT_EQ(serialFromUuid(own->type, own->uuid), serialFromUuid(reference.type, reference.uuid));
    // Through the one entry the programs use, the answer is the same.
    const Superblock probed = probeSuperblock(image, c.mountType);
    EXPECT_EQ(probed.label, reference.label);
    EXPECT_EQ(probed.uuid, reference.uuid);
  }
}

TEST_F(ImageDir, OtherTypesAndForeignImagesAreLeftToLibblkid) {
  std::string why;
  const std::string image = makeImage("ext", "8M", {"mkfs.ext4", "-q", "-F", "-L", "E"}, why);
  if (image.empty()) GTEST_SKIP() << why;
  // An ext4 image asked for as btrfs (or as a type not read here) is not read here.
  EXPECT_FALSE(readOwnSuperblock(image, "btrfs").has_value());
  EXPECT_FALSE(readOwnSuperblock(image, "vfat").has_value());
  EXPECT_FALSE(readOwnSuperblock(image, "").has_value());
  EXPECT_FALSE(readOwnSuperblock(dir_ + "/missing", "ext4").has_value());
  // and probeSuperblock still finds it by libblkid when the mount type names none.
  EXPECT_EQ(probeSuperblock(image, "").label, "E");
}

/// What blkid(8) itself says of an image: one tag's value ("" when it shows none).
std::string blkidTag(const std::string& image, const std::string& tag) {
  const auto shown = runArgv({"blkid", "-p", "-o", "value", "-s", tag, image});
  std::string value = shown.out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

struct ExfatCase {
  std::vector<std::string> mkfs;
  const char* label;  ///< what blkid(8) shows
};

// A FUSE block volume names no type in the mount table: exFAT's boot sector and the label
// entry of its root directory are read here, as blkid(8) reads them.
TEST_F(ImageDir, ExfatBehindFuseIsReadAsBlkidReadsIt) {
  const std::vector<ExfatCase> cases = {
      {{"mkfs.exfat", "-L", "ExF\xC3\xA4tLbl"}, "ExF\xC3\xA4tLbl"},
      {{"mkfs.exfat", "-L", "ELEVENCHARS"}, "ELEVENCHARS"},
      {{"mkfs.exfat"}, ""},
      {{"mkfs.exfat", "-c", "1M", "-L", "BIGCLUSTER"}, "BIGCLUSTER"},
      {{"mkfs.exfat", "-c", "512", "-L", "TINY"}, "TINY"},
  };
  int n = 0;
  for (const ExfatCase& c : cases) {
    SCOPED_TRACE(c.mkfs.back());
    std::string why;
    const std::string image = makeImage("exfat" + std::to_string(n++), "24M", c.mkfs, why);
    if (image.empty()) GTEST_SKIP() << why << " (exfatprogs)";
    const std::optional<Superblock> own = readOwnSuperblock(image, "fuseblk");
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->type, "exfat");
    EXPECT_EQ(own->label, c.label);
    EXPECT_EQ(own->label, blkidTag(image, "LABEL"));
    EXPECT_EQ(own->uuid, blkidTag(image, "UUID"));
    const Superblock reference = probeWithLibblkid(image, "exfat");
    EXPECT_EQ(own->label, reference.label);
    EXPECT_EQ(own->uuid, reference.uuid);
    EXPECT_EQ(own->version, reference.version);
    EXPECT_NE(serialFromUuid(own->type, own->uuid), 0u);
    EXPECT_EQ(osFsName("fuseblk", *own), "EXFAT");
  }
}

TEST_F(ImageDir, DamagedExfatAndOtherFuseBlockTypes) {
  std::string why;
  const std::string image = makeImage("exfat", "24M", {"mkfs.exfat", "-L", "DAMAGED"}, why);
  if (image.empty()) GTEST_SKIP() << why << " (exfatprogs)";
  auto patch = [&](std::size_t at, std::vector<unsigned char> bytes) {
    std::FILE* f = std::fopen(image.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, static_cast<long>(at), SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  ASSERT_EQ(readOwnSuperblock(image, "fuseblk")->label, "DAMAGED");
  // A root directory outside the cluster heap: the type and serial, no label.
  patch(96, {0xFF, 0xFF, 0xFF, 0x0F});
  const std::optional<Superblock> lost = readOwnSuperblock(image, "fuseblk");
  ASSERT_TRUE(lost.has_value());
  EXPECT_EQ(lost->type, "exfat");
  EXPECT_EQ(lost->label, "");
  EXPECT_EQ(lost->uuid, blkidTag(image, "UUID"));
  // Without its signature the boot sector is not exFAT's: left to libblkid.
  patch(510, {0, 0});
  EXPECT_FALSE(readOwnSuperblock(image, "fuseblk").has_value());
  // Another file system behind FUSE (here ext4) is found by libblkid, whatever its type.
  const std::string ext = makeImage("ext", "8M", {"mkfs.ext4", "-q", "-F", "-L", "FUSEEXT"}, why);
  if (ext.empty()) GTEST_SKIP() << why;
  EXPECT_FALSE(readOwnSuperblock(ext, "fuseblk").has_value());
  const Superblock found = probeSuperblock(ext, "fuseblk");
  EXPECT_EQ(found.type, "ext4");
  EXPECT_EQ(found.label, "FUSEEXT");
}

// From the mount table to the drive: a fuseblk line names its device, whose superblock gives
// the type and label the drive shows.
TEST_F(ImageDir, FuseBlockVolumeShowsItsDevicesTypeAndLabel) {
  std::string why;
  const std::string image = makeImage("exfat", "24M", {"mkfs.exfat", "-L", "ExF\xC3\xA4tLbl"}, why);
  if (image.empty()) GTEST_SKIP() << why << " (exfatprogs)";
  const std::vector<MountEntry> table = parseMountInfo(
      "21 1 254:0 / / rw - ext4 /dev/vda rw\n"
      "40 21 0:57 / /media/stick rw,nosuid,nodev,relatime shared:120 - fuseblk /dev/sdz1 "
      "rw,user_id=0,group_id=0,default_permissions,allow_other,blksize=4096\n");
  const std::vector<HostVolume> volumes = assignLetters(table);
  ASSERT_EQ(volumes.size(), 2u);
  const HostVolume& stick = volumes[1];
  EXPECT_EQ(stick.letter, 'D');
  EXPECT_EQ(stick.kind, VolumeKind::Local);
  EXPECT_FALSE(answersAtOnce(stick)) << "FUSE: asked from a helper with a deadline";
  ASSERT_EQ(probedDevice(stick.mount), "/dev/sdz1");
  // What the helper answers for /dev/sdz1, here read from the image.
  VolumeAnswer answer;
  answer.size = VolumeSize{4096, 6000, 5000};
  answer.superblock = probeSuperblock(image, stick.mount.fstype);
  const HostDrive drive = describeVolume(stick, "/nonexistent-sysfs", answer);
  EXPECT_EQ(drive.drive.fs, "EXFAT");
  EXPECT_EQ(drive.drive.label, "ExF\x84tLbl");  // in code page 850
  std::string digits = blkidTag(image, "UUID");
  digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
  EXPECT_EQ(drive.drive.serial, std::stoul(digits, nullptr, 16));
}

TEST(OwnSuperblock, DamagedOrShortBytesAreNotASuperblock) {
  std::vector<unsigned char> ext(ownSuperblockPlace("ext4")->size, 0);
  ext[0x38] = 0x53;
  ext[0x39] = 0xEF;
  std::copy_n("LABEL", 5, ext.begin() + 0x78);
  ASSERT_TRUE(parseOwnSuperblock("ext4", ext).has_value());
  EXPECT_EQ(parseOwnSuperblock("ext4", ext)->label, "LABEL");
  EXPECT_EQ(parseOwnSuperblock("ext4", ext)->uuid, "");  // all zeros: no UUID
  EXPECT_EQ(parseOwnSuperblock("ext4", ext)->type, "ext2");
  // Journal devices and test file systems are other types.
  std::vector<unsigned char> journal = ext;
  journal[0x60] = 0x8;
  EXPECT_FALSE(parseOwnSuperblock("ext4", journal).has_value());
  std::vector<unsigned char> testing = ext;
  testing[0x160] = 0x4;
  EXPECT_FALSE(parseOwnSuperblock("ext4", testing).has_value());
  // A 16-byte label with no NUL ends at the field.
  std::fill_n(ext.begin() + 0x78, 16, 'X');
  EXPECT_EQ(parseOwnSuperblock("ext4", ext)->label, std::string(16, 'X'));
  ext[0x38] = 0;
  EXPECT_FALSE(parseOwnSuperblock("ext4", ext).has_value());
  std::vector<unsigned char> shortBytes(0x100, 0);
  shortBytes[0x38] = 0x53;
  shortBytes[0x39] = 0xEF;
  EXPECT_FALSE(parseOwnSuperblock("ext4", shortBytes).has_value());
  EXPECT_FALSE(parseOwnSuperblock("btrfs", shortBytes).has_value());
}

}  // namespace
}  // namespace volsum::machine
