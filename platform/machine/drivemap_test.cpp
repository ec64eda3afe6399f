// drivemap's lines over a made-up mount table: no root, no mounts needed. The volumes' mount
// points do not exist, so every lettered one is "not ready" except "/".

#include "platform/machine/drivemap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/machine/file_machine.h"
#include "platform/machine/mount_info.h"

namespace volsum::machine {
namespace {

TEST(DriveMap, OneCleanLinePerVolumeAndNoLetterBeyondZ) {
  char path[] = "/tmp/volsum-drivemap-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream table(path);
    // "/" with the id of the real root mount: the size is asked only of the mount the table
    // names, and this one exists.
    struct statx root {};
    ASSERT_EQ(statx(AT_FDCWD, "/", 0, STATX_MNT_ID, &root), 0);
    table << root.stx_mnt_id << " 0 254:0 / / rw - ext4 /dev/volsum-none rw\n";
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
  EXPECT_EQ(machine.allocation('D').fault, Fault::notReady());
  EXPECT_EQ(machine.allocation('A').fault, Fault::noDrive());
  EXPECT_TRUE(machine.info().longNames);
  EXPECT_TRUE(machine.info().extendedFree);
  // The desktop's lines are the map's.
  EXPECT_EQ(machine.mapLines(), lines);
}

// What gets no letter though it may look like a volume is listed with the reason; pseudo
// file systems, bound files, hidden mounts and second mounts of a volume are not.
TEST(DriveMap, MountsLeftOutOfTheLettersAreListedWithTheReason) {
  std::vector<MountEntry> table = parseMountInfo(
      "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
      "2 1 0:20 / /proc rw - proc proc rw\n"
      "3 1 0:21 / /run rw - tmpfs tmpfs rw\n"
      "4 1 0:50 / /mnt/fat rw - fuse.fusefat /srv/fat.img rw\n"
      "5 1 0:50 / /mnt/another-fat rw - fuse.fusefat /srv/fat.img rw\n"  // bound later
      "6 1 0:51 / /mnt/dev-fuse rw - fuse.myfs /dev/fuse rw\n"
      "7 1 0:52 / /mnt/x\\033[2Jy rw - fuse.pix\\033]0;T\\007 src\\033[1m rw\n"
      "8 1 7:3 / /snap/core rw - squashfs /dev/loop3 ro\n"
      "9 1 0:53 / /run/user/1/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
      "10 1 0:54 / /mnt/hidden rw - fuse.myfs hidden rw\n"
      "11 1 8:2 / /mnt/hidden rw - ext4 /dev/vdb rw\n"  // mounted over the FUSE one
      "12 1 0:55 / /mnt/ssh rw - fuse.sshfs me@host:/x rw\n"
      "13 1 0:56 / /auto rw - autofs systemd-1 rw\n"
      "15 1 254:0 / /mnt/root-again rw - ext4 /dev/vda rw\n");
  MountEntry bound;
  bound.target = "/etc/hosts";
  bound.fstype = "fuse.myfs";
  bound.source = "boundfile";
  bound.major = 0;
  bound.minor = 58;
  bound.fileTarget = true;
  table.push_back(bound);
  MountEntry blank = bound;  // no source at all
  blank.target = "/mnt/blank";
  blank.source = "";
  blank.minor = 57;
  blank.fileTarget = false;
  table.push_back(blank);
  EXPECT_EQ(leftOutText(table),
            "--  /mnt/blank  MYFS  -  left out: no device behind it\n"
            "--  /mnt/dev-fuse  MYFS  /dev/fuse  left out: no device behind it\n"
            "--  /mnt/fat  FUSEFAT  /srv/fat.img  left out: no device behind it\n"
            "--  /mnt/x?[2Jy  PIX?]0;T?  src?[1m  left out: no device behind it\n"
            "--  /snap/core  SQUASHFS  /dev/loop3  left out: an image file system\n");
}

TEST(HostDrives, DescribedFromTheirHelpersAnswer) {
  HostVolume usb;
  usb.mount.target = "/media/stick";
  usb.mount.source = "/dev/sdz1";
  usb.mount.fstype = "vfat";
  usb.mount.major = 8;
  usb.mount.minor = 241;
  usb.letter = 'E';
  EXPECT_EQ(probedDevice(usb.mount), "/dev/sdz1");
  VolumeAnswer answer;
  answer.size = VolumeSize{4096, 1000, 250};
  answer.superblock = Superblock{"vfat", "FAT32", "MY STICK 2024", "1A2B-3C4D"};
  const HostDrive drive = describeVolume(usb, "/nonexistent-sysfs", answer);
  EXPECT_EQ(drive.drive.fs, "FAT32");
  EXPECT_EQ(drive.drive.label, "MY STICK 20");  // eleven bytes
  EXPECT_EQ(drive.drive.serial, 0x1A2B3C4Du);
  EXPECT_EQ(drive.drive.labelFault, Fault{});
  EXPECT_EQ(drive.allocation.fault, Fault{});
  EXPECT_EQ(drive.allocation.geometry.unitsTotal, 1000u);
  EXPECT_EQ(drive.allocation.geometry.sectorsPerUnit, 8u);

  // No answer in time: nothing is known, both the label and the allocation query fail.
  const HostDrive late = describeVolume(usb, "/nonexistent-sysfs", std::nullopt);
  EXPECT_EQ(late.drive.labelFault, Fault::notReady());
  EXPECT_EQ(late.allocation.fault, Fault::notReady());
  EXPECT_EQ(late.drive.fs, "FAT");
  EXPECT_EQ(late.drive.label, "");

  HostVolume share;
  share.mount.target = "/mnt/share";
  share.mount.source = "//server/share";
  share.mount.fstype = "cifs";
  share.mount.network = true;
  share.kind = VolumeKind::Network;
  share.letter = 'S';
  EXPECT_EQ(probedDevice(share.mount), "");
  const HostDrive remote = describeVolume(share, "/nonexistent-sysfs", std::nullopt);
  EXPECT_EQ(remote.drive.attach, Attach::Remote);
  EXPECT_EQ(remote.drive.fs, "LAN");
  EXPECT_EQ(remote.drive.data, "//server/share");
  EXPECT_EQ(remote.drive.labelFault, Fault{});
  EXPECT_EQ(remote.allocation.fault, Fault::notReady());
}

// A host label is converted before it is cut: eleven characters, not eleven UTF-8 bytes.
TEST(HostDrives, TextsInTheCodePageCutAfterConverting) {
  HostVolume disk;
  disk.mount.target =
      "/media/B\xC3\xBC"
      "cher";  // Bücher
  disk.mount.source = "/dev/sdz2";
  disk.mount.fstype = "ext4";
  disk.mount.major = 8;
  disk.letter = 'F';
  VolumeAnswer answer;
  answer.size = VolumeSize{4096, 1000, 250};
  answer.superblock = Superblock{"ext4", "",
                                 "\xC3\x9C"
                                 "ber gro\xC3\x9F\xE2\x9C\x93 ok",
                                 ""};
  const HostDrive drive = describeVolume(disk, "/nonexistent-sysfs", answer);
  EXPECT_EQ(drive.drive.label,
            "\x9A"
            "ber gro\xE1? ");  // "Über groß✓ " of "Über groß✓ ok"
  EXPECT_EQ(drive.drive.mountPoint,
            "/media/B\x81"
            "cher");
  EXPECT_EQ(drive.path,
            "/media/B\xC3\xBC"
            "cher");  // asked as the host spells it
}

// The drive answers with the first eleven bytes of its label, as the listing's column holds
// them; drivemap's line (and so the desktop's line and the tooltip) ends with the whole label,
// cleaned like every text the host gives.
TEST(HostDrives, TheMapLineEndsWithTheWholeLabel) {
  struct Case {
    std::string label;       // as the host gives it (UTF-8)
    std::string driveLabel;  // what the drive answers (code page)
    std::string tail;        // what the map's line holds after "ready" (code page)
  } cases[] = {
      {"Backup of the office file server, 2024 Q1", "Backup of t",
       "  label: Backup of the office file server, 2024 Q1"},
      {"SYSTEM_DISK", "SYSTEM_DISK", "  label: SYSTEM_DISK"},
      {"SYSTEM_DISK2", "SYSTEM_DISK", "  label: SYSTEM_DISK2"},
      {"", "", ""},
      {"a\x1b[2Jb\x07"
       "c\nd\xC2\x9B"
       "e",
       "a?[2Jb?c?d?", "  label: a?[2Jb?c?d?e"},
      {"Sicherung f\xC3\xBCr B\xC3\xBC"
       "cher",
       "Sicherung f",
       "  label: Sicherung f\x81r B\x81"
       "cher"},
  };
  for (const Case& c : cases) {
    HostVolume disk;
    disk.mount.target = "/mnt/backup";
    disk.mount.source = "/dev/sdz2";
    disk.mount.fstype = "ext4";
    disk.mount.major = 8;
    disk.letter = 'F';
    VolumeAnswer answer;
    answer.size = VolumeSize{4096, 1000, 250};
    answer.superblock = Superblock{"ext4", "", c.label, ""};
    const HostDrive drive = describeVolume(disk, "/nonexistent-sysfs", answer);
    EXPECT_EQ(drive.drive.label, c.driveLabel) << c.label;
    EXPECT_EQ(volumeMapText({drive}), "F:  /mnt/backup  EXT4  /dev/sdz2  ready" + c.tail + "\n")
        << c.label;
  }
}

// The lists hold the model's code-page text: the dialog's desktop draws them as they are, and
// drivemap converts them for the locale (tested with the command itself).
TEST(DriveMap, ListsHoldCodePageText) {
  std::string refusal;
  const auto machine =
      FileMachine::load(std::string(VOLSUM_SOURCE_DIR) + "/tests/machines/codepage.toml", refusal);
  ASSERT_NE(machine, nullptr) << refusal;
  const std::string text = machineMapText(*machine);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "C:  HPFS  \x9An\x8B"
            "c\x9B"
            "d\x82  ready");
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
