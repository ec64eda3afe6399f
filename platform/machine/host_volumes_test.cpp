#include "platform/machine/host_volumes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/machine/drivemap.h"
#include "platform/machine/geometry_scale.h"
#include "platform/machine/libmount_reader.h"
#include "platform/machine/system_text.h"
#include "platform/machine/volume_identity.h"

namespace volsum::machine {
namespace {

// Names each parameterized case by its position, which is unique and made of digits, as gtest
// demands of such names.
constexpr auto kByIndex = [](const auto& info) { return std::to_string(info.index); };

// The defaults describe a whole file system on a device: root "/" lets an entry win over binds,
// and the source "/dev/x" makes namesDevice true even with major 0. Tests of binds and subvolumes
// change root afterwards, and tests of entries without a device pass their own source.
MountEntry mount(std::string target, std::string fstype, std::uint32_t major, std::uint32_t minor,
                 std::string source = "/dev/x", bool network = false, bool pseudo = false) {
  MountEntry m;
  m.target = std::move(target);
  m.fstype = std::move(fstype);
  m.major = major;
  m.minor = minor;
  m.source = std::move(source);
  m.root = "/";
  m.network = network;
  m.pseudo = pseudo;
  return m;
}

// Sets by hand the flag that readMountTable gets from a stat. volumeKind then answers None before
// it looks at the type, although ext4 on major 8 would be Local.
MountEntry fileMount(std::string target, std::uint32_t major, std::uint32_t minor) {
  MountEntry m = mount(std::move(target), "ext4", major, minor);
  m.fileTarget = true;
  return m;
}

// Joins the volumes in the order given, so one comparison covers choice, order and letters. Each
// entry ends in a blank, also the last, which expected strings must repeat: "C=/ D=/home ".
std::string lettersOf(const std::vector<HostVolume>& volumes) {
  std::string out;
  for (const HostVolume& v : volumes) {
    // Letter 0 means none is left and is written as "-"; put in as a character it would be an
    // invisible NUL.
    out += (v.letter ? std::string(1, v.letter) : std::string("-")) + "=" + v.mount.target + " ";
  }
  return out;
}

// Of 17 mounts 8 get a letter. The pseudo types, the squashfs image, the bound file and the FUSE
// program whose source names no device are None; /srv/bind and /etc/hosts lose to earlier mounts
// of 8:2 and 8:1.
TEST(AssignLetters, RootIsCAndTheRestFollowInMountPointOrder) {
  const std::vector<MountEntry> table = {
      mount("/proc", "proc", 0, 20, "proc", false, true),
      mount("/srv/b", "ext4", 8, 2),
      mount("/", "ext4", 8, 1),
      mount("/home", "xfs", 8, 3),
      mount("/tmp", "tmpfs", 0, 30, "tmpfs", false, true),
      mount("/mnt/nfs", "nfs4", 0, 40, "server:/export", true),
      mount("/mnt/share", "cifs", 0, 41, "//server/share", true),
      mount("/mnt/ssh", "fuse.sshfs", 0, 42, "me@host:/x"),
      mount("/mnt/usb", "fuseblk", 8, 17),
      mount("/media/cd", "iso9660", 11, 0, "/dev/sr0"),
      mount("/snap/core", "squashfs", 7, 3, "/dev/loop3"),
      mount("/mnt/auto", "autofs", 0, 50, "systemd-1", false, true),
      mount("/var/lib/c", "overlay", 0, 51, "overlay", false, true),
      mount("/mnt/gvfs", "fuse.gvfsd-fuse", 0, 52, "gvfsd-fuse"),
      mount("/srv/bind", "ext4", 8, 2),     // the same device again: a bind mount
      mount("/etc/hosts", "ext4", 8, 1),    // a file of the root device bound elsewhere
      fileMount("/etc/resolv.conf", 8, 9),  // a file of another device bound here
  };
  EXPECT_EQ(lettersOf(assignLetters(table)),
            "C=/ D=/home E=/media/cd F=/mnt/nfs G=/mnt/share H=/mnt/ssh I=/mnt/usb J=/srv/b ");
  const std::vector<HostVolume> volumes = assignLetters(table);
  EXPECT_EQ(volumes[2].kind, VolumeKind::Optical);
  EXPECT_EQ(volumes[3].kind, VolumeKind::Network);
  EXPECT_EQ(volumes[5].kind, VolumeKind::Network);
  EXPECT_EQ(volumes[6].kind, VolumeKind::Local);
}

// btrfs, ZFS and FUSE show major 0 for volumes on real devices: the file-system type and the
// source decide, and one btrfs mounted at several points (subvolumes) is one volume.
TEST(AssignLetters, VolumesOnAnonymousDevicesGetLettersByTypeAndSource) {
  // Shares 0:33 with "/", so it must merge into C: and get no letter of its own.
  MountEntry home = mount("/home", "btrfs", 0, 33, "/dev/sda2");
  home.root = "/@home";  // a subvolume of the file system mounted at "/"
  MountEntry snapshots = mount("/srv/snap", "btrfs", 0, 34, "/dev/sdb1");
  snapshots.root = "/@snap";  // the only mount of another btrfs: a subvolume still counts
  // Neither this mount nor the one before it has root "/", so better() is false and the earlier
  // one, /srv/snap, keeps the place of 0:34.
  MountEntry later = mount("/srv/snap2", "btrfs", 0, 34, "/dev/sdb1");
  later.root = "/@other";
  const std::vector<MountEntry> table = {
      mount("/", "btrfs", 0, 33, "/dev/sda2"),
      home,
      snapshots,
      later,
      mount("/tank/home", "zfs", 0, 60, "tank/home"),
      mount("/mnt/ntfs", "fuse.ntfs-3g", 0, 61, "/dev/sdc1"),
      mount("/mnt/fs", "fuse.myfs", 0, 62, "/dev/fuse"),  // a FUSE program, no device
      mount("/mnt/none", "fuse.myfs", 0, 63, "myfs"),
      mount("/run", "tmpfs", 0, 25, "/dev/shm", false, true),  // a memory file system
      mount("/dev", "devtmpfs", 0, 5, "udev", false, true),
      mount("/c", "overlay", 0, 64, "/dev/overlay", false, true),
      mount("/snap/x", "squashfs", 0, 65, "/dev/loop9"),
      mount("/b", "ext4", 0, 66, "none"),  // an anonymous device with no device named
  };
  // The entries for /run and /c name a source under /dev and still get nothing, because volumeKind
  // tests the pseudo flag before the source. /mnt/fs fails since /dev/fuse is no device source,
  // and /b since major 0 with the source "none" proves no device.
  EXPECT_EQ(lettersOf(assignLetters(table)), "C=/ D=/mnt/ntfs E=/srv/snap F=/tank/home ");
  for (const HostVolume& volume : assignLetters(table)) {
    EXPECT_EQ(volume.kind, VolumeKind::Local) << volume.mount.target;
  }
}

// Covers both ways a device is decided. On 8:7 both mounts have root "/", so the earlier
// /mnt/z-data stays although /mnt/a-bind sorts first: sorting comes after choosing. On 8:8 the
// later /mnt/whole replaces /mnt/a-sub, whose root is only /projects.
TEST(AssignLetters, ADeviceAppearsAtItsOriginalMountNotAtABindMount) {
  MountEntry sub = mount("/mnt/a-sub", "ext4", 8, 8);
  sub.root = "/projects";  // a directory of the file system, mounted before the whole
  const std::vector<MountEntry> table = {
      mount("/", "ext4", 8, 1),           mount("/mnt/z-data", "ext4", 8, 7), sub,
      mount("/mnt/a-bind", "ext4", 8, 7),  // bound later, sorts first
      mount("/mnt/whole", "ext4", 8, 8),
  };
  EXPECT_EQ(lettersOf(assignLetters(table)), "C=/ D=/mnt/whole E=/mnt/z-data ");
}

TEST(AssignLetters, TheTwentyFifthVolumeGetsNoLetter) {
  std::vector<MountEntry> table = {mount("/", "ext4", 8, 0)};
  // Each volume needs a minor number of its own, or assignLetters would merge them; the root has
  // 0, so these start at 1.
  for (std::uint32_t i = 1; i <= 25; ++i) {
    char name[16];
    // Two digits keep text order equal to number order; without the padding "/v10" would sort
    // before "/v2" and the indexes below would name other volumes.
    std::snprintf(name, sizeof name, "/v%02u", i);
    table.push_back(mount(name, "ext4", 8, i));
  }
  const std::vector<HostVolume> volumes = assignLetters(table);
  ASSERT_EQ(volumes.size(), 26u);
  // C to Z are 24 letters, so index 0 is C and index 23 is Z. The root takes the first, which
  // leaves /v24 and /v25 at indexes 24 and 25 without one.
  EXPECT_EQ(volumes[23].letter, 'Z');
  EXPECT_EQ(volumes[23].mount.target, "/v23");
  EXPECT_EQ(volumes[24].letter, 0);
  EXPECT_EQ(volumes[25].letter, 0);
}

// An overlay root is None by its type, and assignLetters lifts it to Local because its target is
// "/". Of the two /data mounts only the last is visible, so 8:1 gets no place although no other
// mount shows that device.
TEST(AssignLetters, AHiddenMountGivesWayToTheOneOnTopAndRootAlwaysCounts) {
  const std::vector<MountEntry> table = {
      mount("/", "overlay", 0, 60, "overlay", false, true),        // a container's root
      mount("/data", "ext4", 8, 1), mount("/data", "ext4", 8, 2),  // mounted over the first
  };
  const std::vector<HostVolume> volumes = assignLetters(table);
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[0].letter, 'C');
  EXPECT_EQ(volumes[1].mount.minor, 2u);
  EXPECT_EQ(volumes[1].letter, 'D');
}

TEST(AssignLetters, PointOrderIsTheBytesOrderWhateverTheFirstSixteenBytesHold) {
  // Points that tie in their first sixteen bytes, differ just after them, hold NUL bytes (a
  // label value may), bytes beyond ASCII, are prefixes of one another, relative or empty:
  // the order is "/" first, then the points as bytes, table order within a point. The
  // reference is a stable sort of the texts themselves.
  using namespace std::string_literals;
  const std::vector<std::string> points = {
      "/srv/volume00002",
      "/srv/volume000021",
      "/srv/volume00001",
      "/srv/volume00002",
      "/srv/volume0000",
      "/a\0b"s,
      "/a"s,
      "/a\0"s,
      "/a\0a"s,
      "/\xc3\xa9t\xc3\xa9",
      "/zz",
      "relative",
      "",
      "/",
      "/srv/volume00001/x/y/z",
      "/srv/volume00001\xff",
      "/srv/volume00001",
      "/srv/volume00001\x01",
      "/",
      "/0123456789abcdefA",
      "/0123456789abcdef",
      "/0123456789abcdeA",
  };
  std::vector<MountEntry> mounts;
  for (const std::string& point : points) {
    MountEntry m;
    m.target = point;
    mounts.push_back(m);
  }
  std::vector<std::size_t> expected(points.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
    const bool otherA = points[a] != "/";
    const bool otherB = points[b] != "/";
    if (otherA != otherB) return !otherA;
    return std::lexicographical_compare(
        points[a].begin(), points[a].end(), points[b].begin(), points[b].end(), [](char x, char y) {
          return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
  });
  EXPECT_EQ(mountPointOrder(mounts), expected);
}

// Reads one file with both parsers and compares field by field, then pins some values, so that an
// error common to both would still show.
TEST(MountTable, ReadsMountinfoAsLibmountDoes) {
  char path[] = "/tmp/volsum-mountinfo-XXXXXX";
  // mkstemp writes the final name into path, which must therefore be an array and not a literal.
  // Only the name is needed, so the descriptor is closed and a stream opens the file again.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // Optional fields of every count, escapes in every field (also broken ones), tabs, a line
  // without the separator, a blank line and one cut short.
  std::ofstream(path)
      << "21 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
         "22 21 0:5 / /proc rw - proc proc rw\n"
         "23 21 0:44 / /mnt/my\\040share rw shared:4 master:2 - cifs //srv/a\\040b rw\n"
         "24 21 8:1 /sub /mnt/bind rw - ext4 /dev/sda1 rw\n"
         "25 21 0:50 / /n\\011t\\134x rw - nfs4 h:/e\\012x rw\n"
         "26\t21\t0:51 / /s\\04 rw propagate_from:3 - fuse.sshfs u@h:/\\777 rw\n"
         "27 21 0:52 / /nfsd rw - nfsd nfsd rw\n"
         "28 21 0:53 / /odd rw no separator here\n"
         "\n"
         "29 21 0:54 / /cut rw - tmpfs\n"
         "30 21 0:55 / /none rw - 9p none rw\n";
  // This also runs markFileTargets, which looks at the real /mnt/bind because its root is /sub.
  // The result depends on the machine, so the loop below does not compare fileTarget or
  // belowRemote.
  const std::vector<MountEntry> table = readMountTable(path);
  const std::vector<MountEntry> reference = readMountTableWithLibmount(path);
  // Removed before the first assertion on the tables, since a failing ASSERT leaves the test at
  // once.
  std::remove(path);
  // Has to stop the test when it fails: the loop uses indexes of table on reference.
  ASSERT_EQ(table.size(), reference.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].target, reference[i].target) << i;
    EXPECT_EQ(table[i].source, reference[i].source) << i;
    EXPECT_EQ(table[i].fstype, reference[i].fstype) << i;
    EXPECT_EQ(table[i].root, reference[i].root) << i;
    EXPECT_EQ(table[i].major, reference[i].major) << i;
    EXPECT_EQ(table[i].minor, reference[i].minor) << i;
    EXPECT_EQ(table[i].network, reference[i].network) << i;
    EXPECT_EQ(table[i].pseudo, reference[i].pseudo) << i;
    EXPECT_EQ(table[i].mountId, reference[i].mountId) << i;
  }
  ASSERT_GE(table.size(), 7u);
  EXPECT_EQ(table[0].target, "/");
  EXPECT_EQ(table[0].major, 254u);
  EXPECT_TRUE(table[1].pseudo);
  // The table writes special characters as a backslash and three octal digits: \040 is a blank,
  // \011 a tab, \134 a backslash and \012 a newline.
  EXPECT_EQ(table[2].target, "/mnt/my share");
  EXPECT_EQ(table[2].source, "//srv/a b");
  EXPECT_TRUE(table[2].network);
  EXPECT_EQ(table[3].root, "/sub");
  EXPECT_EQ(table[3].minor, 1u);
  EXPECT_EQ(table[4].target, "/n\tt\\x");
  EXPECT_EQ(table[4].source, "h:/e\nx");
  // Two octal digits are no complete escape, so the text stays as it was written.
  EXPECT_EQ(table[5].target, "/s\\04");
  // The type nfsd begins like nfs but is a pseudo file system, so matching network types by prefix
  // would fail here.
  EXPECT_TRUE(table[6].pseudo);
  EXPECT_FALSE(table[6].network);
}

/// A mount table in a scratch file, read by the program and by libmount.
struct BothReadings {
  std::vector<MountEntry> ours;
  std::vector<MountEntry> libmount;
};
BothReadings readBoth(const std::string& text) {
  char path[] = "/tmp/volsum-mountinfo-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  std::ofstream(path) << text;
  BothReadings both{readMountTable(path), readMountTableWithLibmount(path)};
  std::remove(path);
  return both;
}

// One line each, as the kernel writes them and as it never does, read alone: kept or skipped
// as libmount keeps or skips it, and with the same source. The kernel writes an empty source
// as nothing between two spaces; the super options are never empty.
TEST(MountTable, EachLineIsKeptOrSkippedAsLibmountDoes) {
  struct Case {
    const char* line;  ///< without its line break
    bool kept;
    const char* source;  ///< when kept
  };
  const Case cases[] = {
      {"30 21 0:40 / /a rw - tmpfs tmpfs rw", true, "tmpfs"},
      {"30 21 0:40 / /a rw - tmpfs  rw,size=1024k", true, ""},  // empty source
      {"30 21 0:40 / /a rw shared:7 - tmpfs  rw,size=1024k", true, ""},
      {"30 21 0:40 / /a rw shared:7 master:2 - fuse.x  rw,user_id=0", true, ""},
      {"30 21 0:40 / /a rw - tmpfs   rw", true, ""},    // three spaces: still empty
      {"30 21 0:40 / /a rw - tmpfs  \trw", true, ""},   // two spaces, then a tab
      {"30 21 0:40 / /a rw - tmpfs \t rw", false, ""},  // a tab is no empty source
      {"30 21 0:40 / /a rw - tmpfs\t\trw", false, ""},
      {"30 21 0:40 / /a rw - tmpfs  \\040 rw", true, ""},  // the options are " "
      {"30 21 0:40 / /a rw - tmpfs \\040 rw", true, " "},  // an escaped blank is a source
      {"30 21 0:40 / /a rw - tmpfs  ", false, ""},         // no super options after it
      {"30 21 0:40 / /a rw shared:7 - tmpfs  ", false, ""},
      {"30 21 0:40 / /a rw - tmpfs src", false, ""},  // no super options
      {"30 21 0:40 / /a rw shared:7 - tmpfs src", false, ""},
      {"30 21 0:40 / /a rw shared:7 - tmpfs src ", false, ""},
      {"30 21 0:40 / /a rw -  src rw", false, ""},  // an empty type: the rest moves up
      {"30 21 0:40 / /a rw shared:7 -  src rw", false, ""},
      {"30 21 0:40 / /a rw - tmpfs", false, ""},
      {"30 21 0:40 / /a rw\t-\ttmpfs src rw", false, ""},  // the separator is " - "
      {"30 21 0:40 / /a rw -\ttmpfs src rw", false, ""},
      {"30 21 0:40 / /a rw x-y -z - tmpfs src rw", true, "src"},
      {"30 21 0:40 / /a rw - - src rw", true, "src"},  // the type is "-"
      {"30 21 0:40 / /a rw - tmpfs src rw extra fields", true, "src"},
  };
  for (const Case& c : cases) {
    const BothReadings both = readBoth(std::string(c.line) + "\n");
    ASSERT_EQ(both.libmount.size(), c.kept ? 1u : 0u) << "the case is wrong: " << c.line;
    EXPECT_EQ(both.ours.size(), both.libmount.size()) << c.line;
    if (!c.kept || both.ours.size() != 1) continue;
    EXPECT_EQ(both.ours[0].source, c.source) << c.line;
    EXPECT_EQ(both.ours[0].source, both.libmount[0].source) << c.line;
    EXPECT_EQ(both.ours[0].fstype, both.libmount[0].fstype) << c.line;
    EXPECT_EQ(both.ours[0].target, "/a") << c.line;
  }
}

// A memory file system mounted with an empty source over a volume's folder hides the volume:
// no letter for a volume nobody can reach, and the folder is no volume of its own. A FUSE
// mount with an empty source is left out under no name, not under its options.
TEST(MountTable, AnEmptySourceOverAFolderHidesTheVolumeBelow) {
  for (const char* optional : {"", " shared:9"}) {
    const std::string text = std::string("21 1 8:1 / / rw") + optional +
                             " - ext4 /dev/sda1 rw\n"
                             "40 21 7:0 / /srv/data rw" +
                             optional +
                             " - ext4 /dev/loop0 rw\n"
                             "41 40 0:60 / /srv/data rw" +
                             optional +
                             " - tmpfs  rw,size=1024k\n"
                             "42 21 0:61 / /srv/fuse rw" +
                             optional + " - fuse.answers  rw,user_id=0,group_id=0\n";
    const BothReadings both = readBoth(text);
    ASSERT_EQ(both.ours.size(), 4u) << optional;
    ASSERT_EQ(both.libmount.size(), 4u) << optional;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(both.ours[i].source, both.libmount[i].source) << optional << " " << i;
    }
    EXPECT_EQ(lettersOf(assignLetters(both.ours)), "C=/ ") << optional;
    EXPECT_EQ(leftOutText(both.ours), "--  /srv/fuse  ANSWERS  -  left out: no device behind it\n")
        << optional;
  }
}

TEST(MountTable, AChrootsRootIsAddedFromTheDeviceOrTheMagicNumber) {
  // Filled by position in the order of MountEntry's fields: the four bools are network, pseudo,
  // fileTarget and belowRemote. A field inserted in the struct shifts these values.
  const MountEntry proc{"/proc", "proc", "proc", "/", 0, 5, false, true, false, false, 30};
  const MountEntry data{"/data", "/dev/sdb1", "xfs", "/d", 8, 17, false, false, false, false, 31};
  std::vector<MountEntry> none;
  addMissingRoot(none, 8, 17, 0xEF53);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].target, "/");
  EXPECT_EQ(none[0].fstype, "ext4");
  EXPECT_EQ(none[0].mountId, -1) << "the mount seen is not the one holding the root";
  std::vector<MountEntry> named{proc, data};
  // The entry for /data has the device 8:17, so its type and source are copied and the magic
  // number, which would say ext4, is not used. Its root "/d" becomes "/".
  addMissingRoot(named, 8, 17, 0xEF53);
  ASSERT_EQ(named.size(), 3u);
  EXPECT_EQ(named[0].fstype, "xfs");
  EXPECT_EQ(named[0].source, "/dev/sdb1");
  EXPECT_EQ(assignLetters(named).size(), 1u) << "the device's other mount gets no letter";
  std::vector<MountEntry> remote{proc};
  // No entry has 0:40, so the type comes from 0x6969, which is nfs, and the network flag is
  // derived from that type. The new root goes in front, at index 0.
  addMissingRoot(remote, 0, 40, 0x6969);
  EXPECT_TRUE(remote[0].network);
  EXPECT_EQ(volumeKind(remote[0]), VolumeKind::Network);
  std::vector<MountEntry> present{named[0]};
  // The device and the magic number differ from the entry on purpose: addMissingRoot must return
  // before using either.
  addMissingRoot(present, 1, 1, 0x9123683E);
  EXPECT_EQ(present.size(), 1u) << "a table with \"/\" is left as it is";
  EXPECT_EQ(typeOfMagic(0x12345), "unknown");
}

// The devices in these tables are invented but the mount points exist, because markFileTargets
// calls stat on them.
TEST(MountTable, BoundFilesAreFoundWithoutLookingBelowFuseOrNetworkMounts) {
  char dir[] = "/tmp/volsum-mountinfo-dir-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/f";
  std::ofstream(file) << "x";
  const std::string table = std::string(dir) + "/mountinfo";
  std::ofstream(table) << "21 1 254:0 / / rw - ext4 /dev/vda rw\n"
                       << "22 21 8:5 /etc/f " << file << " rw - ext4 /dev/sdb rw\n"
                       << "23 21 8:6 / " << dir << " rw - ext4 /dev/sdc rw\n"
                       << "24 21 8:7 /srv " << dir << " rw - ext4 /dev/sdd rw\n";
  // The file bound from /etc/f is found by its stat. The mount with root "/" is skipped without
  // one, and the one with root /srv is looked at and turns out to be a directory.
  const std::vector<MountEntry> plain = readMountTable(table);
  ASSERT_EQ(plain.size(), 4u);
  EXPECT_FALSE(plain[0].fileTarget);
  EXPECT_TRUE(plain[1].fileTarget);
  EXPECT_FALSE(plain[2].fileTarget);
  EXPECT_FALSE(plain[3].fileTarget) << "a directory bound onto a directory";
  EXPECT_EQ(volumeKind(plain[1]), VolumeKind::None);
  // The same file below a FUSE mount is never looked at: that could hang.
  std::ofstream(table) << "21 1 254:0 / / rw - ext4 /dev/vda rw\n"
                       << "22 21 0:60 / " << dir << " rw - fuse.x srv:/y rw\n"
                       << "23 22 8:5 /etc/f " << file << " rw - ext4 /dev/sdb rw\n";
  const std::vector<MountEntry> fused = readMountTable(table);
  ASSERT_EQ(fused.size(), 3u);
  // The target is still a regular file, so a stat would have set this flag; false shows that the
  // FUSE prefix kept the entry from being looked at.
  EXPECT_FALSE(fused[2].fileTarget);
  std::remove(file.c_str());
  std::remove(table.c_str());
  // rmdir takes only an empty directory, so both files have to go first.
  rmdir(dir);
}

// The mount type alone is not always enough: vfat becomes FAT32 or FAT by the superblock's
// version, and fuseblk takes its name from the superblock's type. The empty superblock shows which
// names need no such help.
TEST(FsNames, AsOs2UsersKnowThem) {
  const Superblock none;
  Superblock fat32;
  fat32.type = "vfat";
  fat32.version = "FAT32";
  Superblock fat16;
  fat16.type = "vfat";
  fat16.version = "FAT16";
  Superblock ntfs;
  ntfs.type = "ntfs";
  EXPECT_EQ(osFsName("ext4", none), "EXT4");
  EXPECT_EQ(osFsName("vfat", fat32), "FAT32");
  EXPECT_EQ(osFsName("vfat", fat16), "FAT");
  EXPECT_EQ(osFsName("iso9660", none), "CDFS");
  EXPECT_EQ(osFsName("udf", none), "CDFS");
  EXPECT_EQ(osFsName("cifs", none), "LAN");
  EXPECT_EQ(osFsName("smb3", none), "LAN");
  EXPECT_EQ(osFsName("nfs", none), "NFS");
  EXPECT_EQ(osFsName("nfs4", none), "NFS");
  EXPECT_EQ(osFsName("ntfs3", none), "NTFS");
  EXPECT_EQ(osFsName("fuseblk", ntfs), "NTFS");
  EXPECT_EQ(osFsName("fuse.sshfs", none), "SSHFS");
  EXPECT_EQ(osFsName("btrfs", none), "BTRFS");
}

// Which 32 bits count depends on the type: vfat uses all eight digits without the dash, ntfs the
// last eight of sixteen, ext4 the first eight. An empty UUID gives 0.
TEST(Serials, FromTheVolumeIdOrTheUuid) {
  EXPECT_EQ(serialFromUuid("vfat", "1A2B-3C4D"), 0x1A2B3C4Du);
  EXPECT_EQ(serialFromUuid("ntfs", "0123456789ABCDEF"), 0x89ABCDEFu);
  EXPECT_EQ(serialFromUuid("ext4", "12345678-9abc-def0-1234-56789abcdef0"), 0x12345678u);
  EXPECT_EQ(serialFromUuid("ext4", ""), 0u);
}

TEST(Removable, TheWholeDisksFlagForAPartition) {
  char dir[] = "/tmp/volsum-sysfs-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string root = dir;
  const std::string disk = root + "/devices/sdb";
  // Builds a small sysfs: the removable flag lies only in the disk's directory, the partition has
  // a file named partition, and dev/block links each major:minor to its directory.
  ASSERT_EQ(system(("mkdir -p " + disk + "/sdb1 " + root + "/dev/block && echo 1 > " + disk +
                    "/removable && echo 1 > " + disk + "/sdb1/partition && ln -s " + disk + " " +
                    root + "/dev/block/8:16 && ln -s " + disk + "/sdb1 " + root + "/dev/block/8:17")
                       .c_str()),
            0);
  EXPECT_TRUE(isRemovableDevice(8, 16, root));
  // The partition has no flag of its own, so the answer must come from the disk above it. 8:18 has
  // no link at all and counts as not removable.
  EXPECT_TRUE(isRemovableDevice(8, 17, root));
  EXPECT_FALSE(isRemovableDevice(8, 18, root));
  ASSERT_EQ(system(("rm -rf " + root).c_str()), 0);
}

// The drivers of these fixed numbers never mark a disk removable, so they are not looked up;
// every other number is, the dynamic ones (device mapper, virtio, NVMe) included.
TEST(Removable, OnlyDevicesThatCanBeRemovableAreLookedUp) {
  struct Case {
    std::uint32_t major;
    bool mayBe;
  };
  const Case cases[] = {{1, false},  {7, false},  {9, false},  {8, true},   {11, true},  {65, true},
                        {179, true}, {252, true}, {253, true}, {254, true}, {259, true}, {0, true}};
  for (const Case& c : cases) EXPECT_EQ(mayBeRemovable(c.major), c.mayBe) << c.major;

  // A table claiming a removable loop device is not believed; the same flag on a SCSI disk is.
  char dir[] = "/tmp/volsum-sysfs-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string root = dir;
  // Both devices get the same flag, so a different answer can only come from the major number.
  ASSERT_EQ(
      system(("mkdir -p " + root + "/dev/block/7:3 " + root + "/dev/block/8:0 && echo 1 > " + root +
              "/dev/block/7:3/removable && echo 1 > " + root + "/dev/block/8:0/removable")
                 .c_str()),
      0);
  EXPECT_FALSE(isRemovableDevice(7, 3, root));
  EXPECT_TRUE(isRemovableDevice(8, 0, root));
  ASSERT_EQ(system(("rm -rf " + root).c_str()), 0);
}

// Holds products beyond 64 bits: 1048576 times nearly 2^64 needs about 84. The __extension__ keeps
// pedantic builds from warning about the type.
__extension__ typedef unsigned __int128 Wide;

// One statvfs answer: fragment size, blocks and available blocks. exact says whether the geometry
// must give both sizes without loss.
struct GeometryCase {
  std::uint64_t frsize, blocks, avail;
  bool exact;
};

class GeometryScaling : public testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryScaling, FitsItsFieldsAndIsExactOrRoundedDown) {
  const GeometryCase& c = GetParam();
  const Geometry g = scaleGeometry(c.frsize, c.blocks, c.avail);
  // Widened before multiplying, so that the product cannot wrap and hide a unit that is too large.
  const Wide unit = static_cast<Wide>(g.bytesPerSector) * g.sectorsPerUnit;
  ASSERT_GT(unit, 0u);
  EXPECT_LT(unit, static_cast<Wide>(1) << 32);
  const Wide capacity = unit * g.unitsTotal;
  const Wide free = unit * g.unitsFree;
  const Wide wantCapacity = static_cast<Wide>(c.frsize) * c.blocks;
  const Wide wantFree = static_cast<Wide>(c.frsize) * c.avail;
  if (c.exact) {
    EXPECT_TRUE(capacity == wantCapacity);
    EXPECT_TRUE(free == wantFree);
  } else {
    // The comparison comes first because the subtraction is unsigned and would wrap if the result
    // were too large. Rounding may lose less than one unit: with units of 8192, 12288 free bytes
    // would count as 1 unit and lose 4096.
    EXPECT_TRUE(capacity <= wantCapacity && wantCapacity - capacity < unit);
    EXPECT_TRUE(free <= wantFree && wantFree - free < unit);
  }
}

// The last row must be exact although 17 * 100000 bytes is no multiple of 512, so a sector size
// fixed at 512 cannot pass.
INSTANTIATE_TEST_SUITE_P(
    Statvfs, GeometryScaling,
    testing::Values(GeometryCase{4096, 2621440, 1000000, true},  // 10 GiB
                    GeometryCase{1024, 100, 0, true},            // small, full
                    GeometryCase{2048, 7, 7, true},              // not a power of 512 steps
                    GeometryCase{1, 123457, 5, true},            // byte-sized fragments
                    GeometryCase{4096, 0x200000000ull, 0x100000000ull, true},  // 32 TiB
                    GeometryCase{4096, 0x100000001ull, 3, false},              // no exact unit
                    GeometryCase{131072, 0x180000000ull, 0x80000000ull, true},
                    GeometryCase{1048576, 0x300000001ull, 1, false},  // huge units, capped
                    GeometryCase{100000, 17, 3, true}),
    kByIndex);  // odd fragment size

// A file system without a limit answers (nearly) 2^64 blocks: the rounding up of the unit
// count once overflowed to 0 and the search for a unit divided by it.
TEST(GeometryScaling, VolumesWithoutALimitAreCappedNotACrash) {
  for (const std::uint64_t frsize : {1ull, 512ull, 4096ull, 1048576ull}) {
    for (const std::uint64_t blocks : {~0ull, ~0ull - 1, ~0ull - 0xFFFFFFFFull, 1ull << 63}) {
      const Geometry g = scaleGeometry(frsize, blocks, blocks / 2);
      const Wide unit = static_cast<Wide>(g.bytesPerSector) * g.sectorsPerUnit;
      ASSERT_GT(unit, 0u) << frsize << " " << blocks;
      EXPECT_LT(unit, static_cast<Wide>(1) << 32);
      // Never more than the volume holds, and at least as much as the fields can tell.
      const Wide capacity = unit * g.unitsTotal;
      EXPECT_TRUE(capacity <= static_cast<Wide>(frsize) * blocks);
      // The smallest volume here is 1 * 2^63 bytes, so the lower bound that applies is 2^62 in
      // every combination.
      EXPECT_TRUE(capacity >=
                  std::min(static_cast<Wide>(frsize) * blocks, static_cast<Wide>(1) << 62))
          << frsize << " " << blocks;
      EXPECT_LE(g.unitsFree, g.unitsTotal);
    }
  }
}

// The fourth argument asks for CD sectors: 2048 bytes, one per unit. Without it 4096 becomes 8
// sectors of 512. A volume of no blocks has 0 sectors per unit, so code that divides by the unit
// must test for it.
TEST(GeometryScaling, CdSectorsAndEmptyVolumes) {
  const Geometry cd = scaleGeometry(2048, 300000, 0, true);
  EXPECT_EQ(cd.bytesPerSector, 2048);
  EXPECT_EQ(cd.sectorsPerUnit, 1u);
  const Geometry disk = scaleGeometry(4096, 10, 5);
  EXPECT_EQ(disk.bytesPerSector, 512);
  EXPECT_EQ(disk.sectorsPerUnit, 8u);
  const Geometry empty = scaleGeometry(4096, 0, 0);
  EXPECT_EQ(empty.unitsTotal, 0u);
  EXPECT_EQ(empty.sectorsPerUnit, 0u);
}

TEST(SystemText, ControlsAndBrokenUtf8AreReplaced) {
  EXPECT_EQ(cleanSystemText("plain: //srv/share"), "plain: //srv/share");
  // Only the escape byte itself is replaced; the rest of the sequence stays as plain text. DEL and
  // the newline are replaced too.
  EXPECT_EQ(cleanSystemText("a\x1b[31mb\x7f\n"), "a?[31mb??");
  // The literal is split because a hex escape takes every hex digit that follows, and "\x9b2"
  // would be one escape. The two bytes form one character and give one "?", while the two invalid
  // bytes below give two.
  EXPECT_EQ(cleanSystemText("x\xc2\x9b"
                            "2Jy"),
            "x?2Jy");  // the C1 CSI as UTF-8
  EXPECT_EQ(cleanSystemText("\xff\xfe"), "??");
  EXPECT_EQ(cleanSystemText("B\xc3\xa4r"), "B\xc3\xa4r");  // real UTF-8 stays
  // The limit counts bytes, and the third is the first half of a two-byte character, so the whole
  // character goes. A text of exactly 3 bytes stays whole.
  EXPECT_EQ(cutText("AB\xc3\xa4", 3), "AB");
  EXPECT_EQ(cutText("ABC", 3), "ABC");
}

}  // namespace
}  // namespace volsum::machine
