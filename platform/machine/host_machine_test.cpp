// The host source on real mounts: loop-mounted ext4 volumes, a tmpfs, a bind mount and a FUSE
// volume whose statfs never answers. The mounting tests run in a private mount namespace: the
// outer half re-runs this binary under `unshare -m` with only its inner half selected.

#include "platform/machine/host_machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "platform/machine/drivemap.h"
#include "tests/support/command.h"
#include "tests/support/inner_half.h"
#include "tests/support/scratch_mounts.h"

namespace volsum::machine {
namespace {

using volsum::testing::CommandResult;
using volsum::testing::dfBytes;
using volsum::testing::loopDevicesUnusable;
using volsum::testing::runArgv;

/// Runs the inner half `name` in a private mount namespace and reports its outcome here.
void runInNamespace(const std::string& name) {
  if (access("/dev/loop-control", R_OK | W_OK) != 0) GTEST_SKIP() << "no loop devices here";
  if (!runArgv({"mkfs.ext4", "-V"}, {}, std::chrono::milliseconds(10000)).ok()) {
    GTEST_SKIP() << "no mkfs.ext4 here";
  }
  volsum::testing::runInnerHalfInPrivateNamespace("InnerHostInNamespace." + name);
}

TEST(HostInPrivateNamespace, LoopVolumesAgreeWithStatvfsAndDf) {
  runInNamespace("LoopVolumesAgreeWithStatvfsAndDf");
}
TEST(HostInPrivateNamespace, StuckFuseVolumeCostsOneDrive) {
  runInNamespace("StuckFuseVolumeCostsOneDrive");
}
TEST(HostInPrivateNamespace, InterruptibleFuseVolumeCostsOneDrive) {
  runInNamespace("InterruptibleFuseVolumeCostsOneDrive");
}
TEST(HostInPrivateNamespace, AFuseVolumeWithoutADeviceIsListedAsLeftOut) {
  runInNamespace("AFuseVolumeWithoutADeviceIsListedAsLeftOut");
}
TEST(HostInPrivateNamespace, DriveMapPathNamesTheMountDfNames) {
  runInNamespace("DriveMapPathNamesTheMountDfNames");
}
TEST(HostInPrivateNamespace, CIsTheRootInAChroot) { runInNamespace("CIsTheRootInAChroot"); }
TEST(HostInPrivateNamespace, AMemoryMountWithAnEmptySourceHidesTheVolumeBelow) {
  runInNamespace("AMemoryMountWithAnEmptySourceHidesTheVolumeBelow");
}

TEST(HostInPrivateNamespace, ARefreshFindsAChangeNobodyAskedAboutAndKeepsTheTableOtherwise) {
  runInNamespace("ARefreshFindsAChangeNobodyAskedAboutAndKeepsTheTableOtherwise");
}

TEST(HostInPrivateNamespace, TheMountTableTellsOfEachChangeUntilTheNextRefresh) {
  runInNamespace("TheMountTableTellsOfEachChangeUntilTheNextRefresh");
}

TEST(HostInPrivateNamespace, BtrfsSubvolumesAreOneLetteredVolume) {
  if (!runArgv({"mkfs.btrfs", "--version"}, {}, std::chrono::milliseconds(10000)).ok()) {
    GTEST_SKIP() << "no mkfs.btrfs here (btrfs-progs)";
  }
  runInNamespace("BtrfsSubvolumesAreOneLetteredVolume");
}

// drivemap says what it shows, and with a machine file lists that file's drives in the
// locale's characters; anything but a regular file is refused at once with status 2.
/// A mountinfo file the test rewrites between surveys: "/" and local block-device volumes
/// under /nonexistent (never there, so asked in the process and not ready).
class MountTableFile {
 public:
  MountTableFile() {
    char path[] = "/tmp/volsum-letters-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    path_ = path;
  }
  ~MountTableFile() { std::remove(path_.c_str()); }
  /// The table: "/" on 8:1, then each name mounted at /nonexistent/NAME on 8:N, in order.
  void write(const std::vector<std::pair<std::string, int>>& volumes) const {
    std::ofstream out(path_, std::ios::trunc);
    out << "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    int id = 30;
    for (const auto& [name, minor] : volumes) {
      out << id++ << " 21 8:" << minor << " / /nonexistent/" << name << " rw - ext4 /dev/sda"
          << minor << " rw\n";
    }
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string lettersOf(const HostMachine& machine) {
  std::string out;
  for (const HostDrive& v : machine.volumes()) {
    out += (v.drive.letter != 0 ? std::string(1, v.drive.letter) : std::string("-")) + "=" +
           v.path + " ";
  }
  return out;
}

// While the program runs a volume keeps its letter as long as it stays mounted: an unmount
// frees its letter and moves no other volume, a new volume takes the first free letter, and a
// volume that comes back is a new one.
TEST(HostLetters, AVolumeKeepsItsLetterWhileItStaysMounted) {
  MountTableFile table;
  struct Step {
    std::vector<std::pair<std::string, int>> mounted;
    std::string letters;
  };
  const Step steps[] = {
      {{{"a", 2}, {"b", 3}, {"c", 4}}, "C=/ D=/nonexistent/a E=/nonexistent/b F=/nonexistent/c "},
      {{{"b", 3}, {"c", 4}}, "C=/ E=/nonexistent/b F=/nonexistent/c "},  // a unmounted
      {{{"b", 3}, {"c", 4}, {"d", 5}}, "C=/ D=/nonexistent/d E=/nonexistent/b F=/nonexistent/c "},
      {{{"a", 2}, {"b", 3}, {"c", 4}, {"d", 5}},
       "C=/ D=/nonexistent/d E=/nonexistent/b F=/nonexistent/c G=/nonexistent/a "},
      {{{"a", 2}, {"c", 4}}, "C=/ F=/nonexistent/c G=/nonexistent/a "},
      {{{"0", 6}, {"a", 2}, {"c", 4}}, "C=/ D=/nonexistent/0 F=/nonexistent/c G=/nonexistent/a "},
  };
  table.write(steps[0].mounted);
  HostMachine machine(std::chrono::milliseconds(300), table.path());
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(n));
    table.write(step.mounted);
    if (n++ > 0) machine.refresh();
    EXPECT_EQ(lettersOf(machine), step.letters);
    // The letter queries agree with the list.
    for (const HostDrive& v : machine.volumes()) {
      ASSERT_NE(machine.drive(v.drive.letter), nullptr);
      EXPECT_EQ(machine.drive(v.drive.letter)->mountPoint, v.path);
    }
  }
  // A fresh start letters the last table from C: on, in mount-point order.
  HostMachine fresh(std::chrono::milliseconds(300), table.path());
  EXPECT_EQ(lettersOf(fresh), "C=/ D=/nonexistent/0 E=/nonexistent/a F=/nonexistent/c ");
}

// The letters run out at Z: a volume without a letter takes the first one an unmount frees.
TEST(HostLetters, AVolumeWithoutALetterTakesTheFirstFreed) {
  MountTableFile table;
  std::vector<std::pair<std::string, int>> mounted;
  for (int k = 0; k < 24; ++k) mounted.push_back({"v" + std::to_string(10 + k), 10 + k});
  table.write(mounted);
  HostMachine machine(std::chrono::milliseconds(300), table.path());
  ASSERT_EQ(machine.volumes().size(), 25u);
  EXPECT_EQ(machine.volumes().back().drive.letter, 0);  // v33: no letter left
  EXPECT_EQ(machine.volumes().back().path, "/nonexistent/v33");
  mounted.erase(mounted.begin() + 3);  // v13, on G:
  table.write(mounted);
  machine.refresh();
  EXPECT_EQ(machine.drive('G')->mountPoint, "/nonexistent/v33");
  EXPECT_EQ(machine.drive('H')->mountPoint, "/nonexistent/v14");
  EXPECT_EQ(machine.drive('Z')->mountPoint, "/nonexistent/v32");
  EXPECT_EQ(machine.volumes().size(), 24u);
}

// A program that refreshes at its start (the dialog's first survey) surveys the host once: a
// volume that does not answer costs its deadline once, not twice. A program that only asks
// (drivemap) gets the survey at its first question.
TEST(HostSurveys, TheFirstRefreshOrQuestionIsTheFirstSurvey) {
  MountTableFile table;
  table.write({{"a", 2}});
  {
    HostMachine machine(std::chrono::milliseconds(300), table.path());
    EXPECT_EQ(machine.surveys(), 0);
    machine.refresh();
    ASSERT_NE(machine.drive('D'), nullptr);
    EXPECT_EQ(machine.allocation('D').fault, Fault::notReady());
    EXPECT_EQ(machine.volumes().size(), 2u);
    EXPECT_EQ(machine.surveys(), 1);
    machine.refresh();
    EXPECT_EQ(machine.surveys(), 2);
  }
  {
    HostMachine machine(std::chrono::milliseconds(300), table.path());
    EXPECT_EQ(machine.volumes().size(), 2u);
    EXPECT_NE(machine.drive('C'), nullptr);
    EXPECT_EQ(machine.surveys(), 1);
  }
}

TEST(DriveMapCommand, HelpAndTheMachineFileItIsGiven) {
  const CommandResult help = runArgv({VOLSUM_DRIVEMAP, "--help"});
  EXPECT_EQ(help.exitCode, 0) << help.describe();
  EXPECT_EQ(help.out.rfind("Usage: drivemap [--json] [--help]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("VOLSUM_MACHINE"), std::string::npos);
  const CommandResult wrong = runArgv({VOLSUM_DRIVEMAP, "-x\x1b[2J"});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(wrong.err, "drivemap: unknown option -x?[2J (see drivemap --help)\n");
  // Any other argument is a path: one that does not exist is named (cleaned) and fails with 1,
  // the others are still answered, in order.
  const CommandResult argument =
      runArgv({VOLSUM_DRIVEMAP, "/nonexistent-x\x1b[2J", "/", "--", "-y"});
  EXPECT_EQ(argument.exitCode, 1);
  EXPECT_EQ(argument.out.rfind("C:  /  ", 0), 0u) << argument.out;
  EXPECT_EQ(argument.out.find('\n'), argument.out.size() - 1) << argument.out;
  EXPECT_EQ(argument.err,
            "drivemap: /nonexistent-x?[2J: No such file or directory\n"
            "drivemap: -y: No such file or directory\n");
  const CommandResult both = runArgv({VOLSUM_DRIVEMAP, "--json", "/"});
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_EQ(both.out, "");

  const std::string file =
      "VOLSUM_MACHINE=" + std::string(VOLSUM_SOURCE_DIR) + "/tests/machines/codepage.toml";
  const CommandResult utf8 = runArgv({VOLSUM_DRIVEMAP}, {file, "LC_ALL", "LANG=C.UTF-8"});
  EXPECT_EQ(utf8.exitCode, 0) << utf8.describe();
  EXPECT_EQ(utf8.out,
            "C:  HPFS  Ünïcødé  ready\n"
            "D:  FAT  ÄÖÜäöüßÉÈÊÀ  ready\n"
            "E:  FAT  ??? ?  ready\n"
            "R:  LAN  \\\\SÉRVER\\Bücher  not ready\n");
  const CommandResult ascii = runArgv({VOLSUM_DRIVEMAP}, {file, "LC_ALL=C"});
  EXPECT_EQ(ascii.out.substr(0, ascii.out.find('\n')), "C:  HPFS  ?n?c?d?  ready");

  char pattern[] = "/tmp/volsum-drivemap-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string fifo = std::string(pattern) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string(pattern), fifo, std::string("/dev/zero")}) {
    const CommandResult refused =
        runArgv({VOLSUM_DRIVEMAP}, {"VOLSUM_MACHINE=" + path}, std::chrono::milliseconds(5000));
    EXPECT_FALSE(refused.timedOut) << path;
    EXPECT_EQ(refused.exitCode, 2) << path;
    EXPECT_EQ(refused.err, "machine file " + path + ": not a regular file\n");
    EXPECT_EQ(refused.out, "");
  }
  unlink(fifo.c_str());
  rmdir(pattern);
}

/// A scratch directory with images and mount points, unmounted and removed at the end.
class InnerHostInNamespace : public volsum::testing::InnerHalf {
 protected:
  void SetUp() override {
    InnerHalf::SetUp();
    if (IsSkipped()) return;
    scratch_.emplace("volsum-host");
    dir_ = scratch_->dir();
    ASSERT_FALSE(dir_.empty());
    if (const std::string why = loopDevicesUnusable(dir_); !why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override { scratch_.reset(); }
  /// An ext4 volume with this label and UUID loop-mounted at a new mount point dir_/name.
  std::string mountExt4(const std::string& name, const std::string& label,
                        const std::string& uuid) {
    const std::string target = mountPoint(name);
    std::string why;
    EXPECT_TRUE(scratch_->mountExt4({.label = label, .uuid = uuid}, target, why)) << why;
    return target;
  }
  std::string mountPoint(const std::string& name) { return scratch_->makeDir(name); }
  void mount(const std::vector<std::string>& args, const std::string& target) {
    std::string why;
    ASSERT_TRUE(scratch_->mount(args, target, why)) << why;
  }
  static const HostDrive* volumeAt(const HostMachine& machine, const std::string& path) {
    for (const HostDrive& volume : machine.volumes()) {
      if (volume.drive.mountPoint == path) return &volume;
    }
    return nullptr;
  }
  void stuckFuseScenario(bool interruptible);
  std::optional<volsum::testing::ScratchMounts> scratch_;
  std::string dir_;
};

__extension__ typedef unsigned __int128 Wide;

Wide capacityOf(const Geometry& g) {
  return static_cast<Wide>(g.bytesPerSector) * g.sectorsPerUnit * g.unitsTotal;
}
Wide freeOf(const Geometry& g) {
  return static_cast<Wide>(g.bytesPerSector) * g.sectorsPerUnit * g.unitsFree;
}

TEST_F(InnerHostInNamespace, LoopVolumesAgreeWithStatvfsAndDf) {
  const std::string m1 = mountExt4("m1", "ALPHA", "12345678-9abc-def0-1234-56789abcdef0");
  const std::string m2 = mountExt4("m2", "BRAVO_LONG_LBL", "0badcafe-0000-4000-8000-000000000001");
  const std::string m3 = mountPoint("a-bind");  // sorts before m1, bound after it
  const std::string t = mountPoint("t");
  mount({"--bind", m1}, m3);
  mount({"-t", "tmpfs", "tmpfs"}, t);
  // A file of a third volume bound onto a file that sorts before that volume's mount point.
  const std::string z = mountExt4("z", "CHARLIE", "cccccccc-0000-4000-8000-000000000003");
  std::ofstream(z + "/hosts") << "127.0.0.1 localhost\n";
  std::ofstream(dir_ + "/a-file") << "";
  mount({"--bind", z + "/hosts"}, dir_ + "/a-file");
  std::ofstream(m1 + "/some-data") << std::string(300000, 'x');

  HostMachine machine(std::chrono::milliseconds(2000));
  ASSERT_NE(machine.drive('C'), nullptr);
  EXPECT_EQ(machine.drive('C')->mountPoint, "/");
  const HostDrive* v1 = volumeAt(machine, m1);
  const HostDrive* v2 = volumeAt(machine, m2);
  ASSERT_NE(v1, nullptr) << driveMapText(machine);
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(volumeAt(machine, m3), nullptr) << "a bind mount gets no second letter";
  EXPECT_EQ(volumeAt(machine, t), nullptr) << "tmpfs gets no letter";
  EXPECT_EQ(volumeAt(machine, dir_ + "/a-file"), nullptr) << "a bound file gets no letter";
  ASSERT_NE(volumeAt(machine, z), nullptr);
  EXPECT_NE(volumeAt(machine, z)->drive.letter, 0);
  EXPECT_EQ(volumeAt(machine, z)->drive.label, "CHARLIE");
  ASSERT_NE(v1->drive.letter, 0);
  EXPECT_EQ(v2->drive.letter, v1->drive.letter + 1);  // mount-point order

  const Drive& d1 = *machine.drive(v1->drive.letter);
  EXPECT_EQ(d1.fs, "EXT4");
  EXPECT_EQ(d1.attach, Attach::Local);
  EXPECT_EQ(d1.label, "ALPHA");
  EXPECT_EQ(d1.serial, 0x12345678u);
  EXPECT_FALSE(d1.removable);
  const Drive& d2 = *machine.drive(v2->drive.letter);
  EXPECT_EQ(d2.label, "BRAVO_LONG_");  // cut to eleven bytes
  EXPECT_EQ(d2.serial, 0x0BADCAFEu);

  for (const std::string& path : {m1, m2}) {
    const HostDrive* v = volumeAt(machine, path);
    const AllocationAnswer answer = machine.allocation(v->drive.letter);
    ASSERT_EQ(answer.fault, Fault{});
    struct statvfs st {};
    ASSERT_EQ(statvfs(path.c_str(), &st), 0);
    EXPECT_TRUE(capacityOf(answer.geometry) == static_cast<Wide>(st.f_frsize) * st.f_blocks);
    EXPECT_TRUE(freeOf(answer.geometry) == static_cast<Wide>(st.f_frsize) * st.f_bavail);
    const auto [size, avail] = dfBytes(path);
    EXPECT_TRUE(capacityOf(answer.geometry) == size) << path;
    EXPECT_TRUE(freeOf(answer.geometry) == avail) << path;
  }
  const std::string map = driveMapText(machine);
  EXPECT_NE(map.find(std::string(1, v1->drive.letter) + ":  " + m1 + "  EXT4  /dev/loop"),
            std::string::npos)
      << map;
  // The map names the whole label that the drive answers cut.
  EXPECT_NE(map.find(m2 + "  EXT4  /dev/loop"), std::string::npos) << map;
  EXPECT_NE(map.find("  ready  label: BRAVO_LONG_LBL\n"), std::string::npos) << map;
}

/// A FUSE volume whose statfs never answers, beside an ext4 volume: surveys, then drivemap.
/// interruptible: the daemon lets a signal end the request (else nothing does).
void InnerHostInNamespace::stuckFuseScenario(bool interruptible) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  if (access(VOLSUM_FUSE_STUCK, X_OK) != 0)
    GTEST_SKIP() << "the FUSE test file system was not built";
  const std::string m1 = mountExt4("m1", "ALPHA", "12345678-9abc-def0-1234-56789abcdef0");
  const std::string f = mountPoint("f");
  std::vector<std::string> options;
  if (interruptible) options.emplace_back("--interruptible");
  if (std::string why; !scratch_->startFuse(VOLSUM_FUSE_STUCK, f, options, why)) {
    GTEST_SKIP() << "a FUSE file system cannot be mounted here: " << why;
  }

  HostMachine machine(std::chrono::milliseconds(300));
  const HostDrive* stuck = volumeAt(machine, f);
  ASSERT_NE(stuck, nullptr) << driveMapText(machine);
  const char stuckLetter = stuck->drive.letter;
  ASSERT_NE(stuckLetter, 0);
  EXPECT_EQ(stuck->drive.attach, Attach::Remote);
  EXPECT_EQ(stuck->drive.fs, "VOLSUMSTUCK");
  EXPECT_EQ(stuck->drive.data, "127.0.0.1:/stuck");
  const char goodLetter = volumeAt(machine, m1)->drive.letter;

  for (int survey = 0; survey < 3; ++survey) {
    const auto start = std::chrono::steady_clock::now();
    if (survey > 0) machine.refresh();
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
      const AllocationAnswer answer = machine.allocation(letter);
      if (letter == stuckLetter) {
        EXPECT_EQ(answer.fault, Fault::notReady());
      } else if (letter == goodLetter) {
        EXPECT_EQ(answer.fault, Fault{});
        EXPECT_GT(answer.geometry.unitsTotal, 0u);
      }
    }
    // One stuck volume costs about one deadline, not one per letter and not forever.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // At most the one stuck helper is left, and later surveys add none for the same volume.
    if (interruptible) {
      EXPECT_LE(machine.childrenAlive(), 1u) << "survey " << survey;
    } else {
      EXPECT_EQ(machine.childrenAlive(), 1u) << "survey " << survey;
    }
    // The helper was told to die at the deadline. Where a signal can end the request it does,
    // and the helper is reaped (no zombies pile up); where nothing can, it stays the one.
    bool ended = false;
    const int tries = interruptible ? 300 : 30;  // a generous wait where it must end
    for (int i = 0; i < tries && !ended; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      machine.reapHelpers();
      ended = machine.childrenAlive() == 0;
    }
    EXPECT_EQ(ended, interruptible) << "survey " << survey;
  }

  // drivemap exits at once and its output ends although its helper for the volume is stuck.
  const auto start = std::chrono::steady_clock::now();
  const CommandResult map = runArgv({VOLSUM_DRIVEMAP}, {"VOLSUM_DEADLINE_MS=300"});
  EXPECT_FALSE(map.timedOut);
  EXPECT_EQ(map.exitCode, 0) << map.describe();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(map.out.find(std::string(1, stuckLetter) + ":  " + f +
                         "  VOLSUMSTUCK  127.0.0.1:/stuck  not ready\n"),
            std::string::npos)
      << map.out;
  EXPECT_NE(map.out.find(m1 + "  EXT4  /dev/loop"), std::string::npos) << map.out;
}

/// What a HostMachine made in a chroot at root shows: "fs source path units-agree others",
/// others being how many more lettered volumes there are.
std::string driveCInChroot(const std::string& root) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string seen = "chroot failed";
    if (chroot(root.c_str()) == 0 && chdir("/") == 0) {
      HostMachine machine(std::chrono::milliseconds(2000));
      const Drive* c = machine.drive('C');
      struct statvfs st {};
      if (c == nullptr || statvfs("/", &st) != 0) {
        seen = "no C:";
      } else {
        const AllocationAnswer answer = machine.allocation('C');
        const bool agrees = !answer.fault && capacityOf(answer.geometry) ==
                                                 static_cast<Wide>(st.f_blocks) * st.f_frsize;
        int others = 0;
        for (char letter = 'D'; letter <= 'Z'; ++letter) others += machine.drive(letter) != nullptr;
        seen = c->fs + " " + (c->source.empty() ? "-" : c->source) + " " + c->mountPoint + " " +
               (agrees ? "agrees" : "differs") + " " + std::to_string(others);
      }
    }
    const ssize_t n = write(fds[1], seen.data(), seen.size());
    _exit(n == static_cast<ssize_t>(seen.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string seen;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return seen;
}

TEST_F(InnerHostInNamespace, CIsTheRootInAChroot) {
  // The chroot's root is a directory of a loop ext4 volume, not a mount point: "/" is not in
  // the mount table seen inside, and the volume's own mount lies outside the root.
  const std::string r = mountExt4("r", "ROOTVOL", "aaaaaaaa-0000-4000-8000-00000000000a");
  const std::string inner = r + "/jail";
  ASSERT_EQ(runArgv({"mkdir", "-p", inner + "/proc", inner + "/data", r + "/data"}).exitCode, 0);
  // Without /proc inside there is no mount table at all: the name comes from the magic number.
  EXPECT_EQ(driveCInChroot(inner), "EXT4 - / agrees 0");
  // With /proc the table holds only what lies inside the root.
  mount({"-t", "proc", "proc"}, inner + "/proc");
  EXPECT_EQ(driveCInChroot(inner), "EXT4 - / agrees 0");
  // A mount of the root's own device inside names C:, and gets no letter of its own.
  mount({"--bind", r + "/data"}, inner + "/data");
  const std::string seen = driveCInChroot(inner);
  EXPECT_EQ(seen.rfind("EXT4 /dev/loop", 0), 0u) << seen;
  EXPECT_NE(seen.find(" / agrees 0"), std::string::npos) << seen;
}

// A tmpfs mounted with an empty source over the folder of a loop ext4 volume: the volume can
// no longer be reached, so it has no letter, and drivemap names neither it nor the folder.
TEST_F(InnerHostInNamespace, AMemoryMountWithAnEmptySourceHidesTheVolumeBelow) {
  const std::string m1 = mountExt4("m1", "ALPHA", "12345678-9abc-def0-1234-56789abcdef0");
  const std::string m2 = mountExt4("m2", "BRAVO", "0badcafe-0000-4000-8000-000000000001");
  {
    HostMachine before(std::chrono::milliseconds(2000));
    ASSERT_NE(volumeAt(before, m1), nullptr) << driveMapText(before);
  }
  mount({"-t", "tmpfs", "-o", "size=1m", ""}, m1);
  // df sees the tmpfs there now.
  const CommandResult df = runArgv({"df", "--output=fstype", m1});
  ASSERT_TRUE(df.ok()) << df.describe();
  EXPECT_NE(df.out.find("tmpfs"), std::string::npos) << df.out;

  HostMachine machine(std::chrono::milliseconds(2000));
  EXPECT_EQ(volumeAt(machine, m1), nullptr) << driveMapText(machine);
  ASSERT_NE(volumeAt(machine, m2), nullptr) << driveMapText(machine);
  const char letter = volumeAt(machine, m2)->drive.letter;
  EXPECT_NE(letter, 0);
  const CommandResult map = runArgv({VOLSUM_DRIVEMAP});
  EXPECT_EQ(map.exitCode, 0) << map.describe();
  EXPECT_EQ(map.out.find(m1), std::string::npos) << map.out;
  EXPECT_NE(map.out.find(std::string(1, letter) + ":  " + m2 + "  EXT4  /dev/loop"),
            std::string::npos)
      << map.out;
}

// The question the dialog asks a few times a second: a mount, a remount and an unmount in this
// namespace each make the table changed until the next refresh, which then shows the change.
TEST_F(InnerHostInNamespace, TheMountTableTellsOfEachChangeUntilTheNextRefresh) {
  HostMachine machine(std::chrono::milliseconds(2000));
  const std::string target = mountPoint("m1");
  mount({"-t", "tmpfs", "-o", "size=1m", "scratch"}, mountPoint("t"));
  EXPECT_FALSE(machine.sourceChanged()) << "before the first survey there is nothing to redo";
  machine.refresh();
  EXPECT_FALSE(machine.sourceChanged());
  struct Step {
    const char* what;
    std::function<void()> change;
    bool lettered;  // the volume at target has a letter after the refresh
  };
  const Step steps[] = {
      {"a loop ext4 volume mounted",
       [&] { mountExt4("m1", "ALPHA", "12345678-9abc-def0-1234-56789abcdef0"); }, true},
      {"remounted read-only",
       [&] {
         mount({"-o", "remount,ro"}, target);
       },
       true},
      {"unmounted", [&] { EXPECT_TRUE(scratch_->unmount(target)); }, false},
      {"a memory file system mounted (no letter)",
       [&] {
         mount({"-t", "tmpfs", "-o", "size=1m", "other"}, target);
       },
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_TRUE(machine.sourceChanged());
    EXPECT_TRUE(machine.sourceChanged()) << "asked again before a refresh";
    machine.refresh();
    EXPECT_FALSE(machine.sourceChanged());
    const HostDrive* volume = volumeAt(machine, target);
    EXPECT_EQ(volume != nullptr && volume->drive.letter != 0, step.lettered)
        << driveMapText(machine);
  }
}

// A refresh reads the table again only after a change, whether or not the dialog asked: one
// that nobody told of a change finds it itself, and one after no change lists what it did.
TEST_F(InnerHostInNamespace, ARefreshFindsAChangeNobodyAskedAboutAndKeepsTheTableOtherwise) {
  HostMachine machine(std::chrono::milliseconds(2000));
  const std::string target = mountPoint("m1");
  machine.refresh();
  EXPECT_EQ(volumeAt(machine, target), nullptr);
  mountExt4("m1", "ALPHA", "12345678-9abc-def0-1234-56789abcdef0");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    machine.refresh();  // the first one after the mount, then two with no change between
    const HostDrive* volume = volumeAt(machine, target);
    ASSERT_NE(volume, nullptr) << driveMapText(machine);
    EXPECT_NE(volume->drive.letter, 0);
    EXPECT_EQ(volume->drive.label, "ALPHA");
  }
  EXPECT_TRUE(scratch_->unmount(target));
  machine.refresh();
  EXPECT_EQ(volumeAt(machine, target), nullptr) << driveMapText(machine);
}

// A mount table that is a plain file (a test's) never tells of a change by poll.
TEST(HostSurveys, AMountTableThatIsAPlainFileNeverSaysItChanged) {
  char pattern[] = "/tmp/volsum-mountinfo-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  HostMachine machine(std::chrono::milliseconds(2000), pattern);
  machine.refresh();
  std::ofstream(pattern) << "25 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";
  EXPECT_FALSE(machine.sourceChanged());
  std::remove(pattern);
}

// A btrfs volume (major 0 like every btrfs) mounted whole and as a subvolume elsewhere: one
// letter, its label and sizes as statvfs and df see them.
TEST_F(InnerHostInNamespace, BtrfsSubvolumesAreOneLetteredVolume) {
  const std::string image = dir_ + "/b.img";
  ASSERT_TRUE(runArgv({"truncate", "-s", "128M", image}).ok());
  const CommandResult made = runArgv({"mkfs.btrfs", "-q", "-f", "-L", "BUTTER", image});
  ASSERT_TRUE(made.ok()) << made.describe();
  const std::string whole = mountPoint("b-whole");
  const std::string sub = mountPoint("a-sub");  // sorts first, mounted second
  mount({"-o", "loop", image}, whole);
  ASSERT_TRUE(runArgv({"btrfs", "subvolume", "create", whole + "/@data"}).ok());
  std::ofstream(whole + "/@data/some-data") << std::string(300000, 'x');
  const CommandResult loop = runArgv({"findmnt", "-n", "-o", "SOURCE", whole});
  mount({"-o", "subvol=@data", loop.out.substr(0, loop.out.find('\n'))}, sub);

  HostMachine machine(std::chrono::milliseconds(2000));
  const HostDrive* volume = volumeAt(machine, whole);
  ASSERT_NE(volume, nullptr) << driveMapText(machine);
  EXPECT_EQ(volumeAt(machine, sub), nullptr) << "a subvolume of a lettered btrfs gets no letter";
  ASSERT_NE(volume->drive.letter, 0);
  EXPECT_EQ(volume->drive.attach, Attach::Local);
  EXPECT_EQ(volume->drive.fs, "BTRFS");
  EXPECT_EQ(volume->drive.label, "BUTTER");
  const AllocationAnswer answer = machine.allocation(volume->drive.letter);
  ASSERT_EQ(answer.fault, Fault{});
  const auto [size, avail] = dfBytes(whole);
  EXPECT_TRUE(capacityOf(answer.geometry) == size);
  EXPECT_TRUE(freeOf(answer.geometry) == avail);
}

TEST_F(InnerHostInNamespace, StuckFuseVolumeCostsOneDrive) { stuckFuseScenario(false); }
TEST_F(InnerHostInNamespace, InterruptibleFuseVolumeCostsOneDrive) { stuckFuseScenario(true); }

// drivemap PATH answers with the mount df names for the path (resolved: a symbolic link
// counts where it leads): a loop volume's line, a tmpfs left out with its reason, a path on a
// point hidden under a later mount. A bind mount of a lettered volume answers with that volume.
TEST_F(InnerHostInNamespace, DriveMapPathNamesTheMountDfNames) {
  const std::string m1 = mountExt4("m1", "ALPHA", "12345678-9abc-def0-1234-56789abcdef0");
  const std::string t = mountPoint("t");
  mount({"-t", "tmpfs", "tmpfs"}, t);
  ASSERT_EQ(runArgv({"mkdir", "-p", m1 + "/sub/deeper", t + "/in", m1 + "/hidden/x"}).exitCode, 0);
  ASSERT_EQ(symlink((t + "/in").c_str(), (m1 + "/to-tmpfs").c_str()), 0);
  // A tmpfs over m1/hidden, then a second over its parent's subdirectory: m1/hidden/x is on
  // the first tmpfs's device, though the table holds a longer mount point of another above it.
  const std::string b = mountPoint("b");
  mount({"--bind", m1}, b);
  const std::string hidden = m1 + "/hidden";
  mount({"-t", "tmpfs", "tmpfs"}, hidden + "/x");
  mount({"-t", "tmpfs", "tmpfs"}, hidden);
  ASSERT_EQ(runArgv({"mkdir", "-p", hidden + "/x"}).exitCode, 0);

  const CommandResult map = runArgv({VOLSUM_DRIVEMAP}, {}, std::chrono::milliseconds(10000));
  std::string m1Line;
  for (std::size_t from = 0; from < map.out.size();) {
    const std::size_t end = map.out.find('\n', from);
    const std::string line = map.out.substr(from, end - from);
    if (line.find("  " + m1 + "  EXT4") != std::string::npos) m1Line = line + "\n";
    from = end + 1;
  }
  ASSERT_FALSE(m1Line.empty()) << map.out;

  struct Case {
    std::string path;
    std::string want;             ///< the line; "" for a tmpfs line with df's mount point
    std::string mountPoint = {};  ///< for a tmpfs line: this one, where df goes by the text
  };
  const Case cases[] = {
      {m1, m1Line},
      {m1 + "/sub/deeper/../deeper", m1Line},
      {m1 + "/to-tmpfs", ""},
      {t + "/in", ""},
      // df names the hidden point here, having found a directory of the path's device at it;
      // the table says that point's device is the hidden tmpfs, not the one above.
      {hidden + "/x", "", hidden},
      {b + "/sub", m1Line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const CommandResult df = runArgv({"df", "--output=target", c.path});
    ASSERT_EQ(df.exitCode, 0) << df.describe();
    const std::string target =
        df.out.substr(df.out.find('\n') + 1, df.out.size() - df.out.find('\n') - 2);
    const CommandResult answer =
        runArgv({VOLSUM_DRIVEMAP, c.path}, {}, std::chrono::milliseconds(10000));
    EXPECT_EQ(answer.exitCode, 0) << answer.describe();
    if (!c.want.empty()) {
      EXPECT_EQ(answer.out, c.want);
      if (c.path.rfind(b, 0) != 0) {
        EXPECT_NE(c.want.find("  " + target + "  "), std::string::npos) << target;
      }
    } else if (!c.mountPoint.empty()) {
      struct stat onPath {};
      struct stat onPoint {};
      ASSERT_EQ(stat(c.path.c_str(), &onPath), 0);
      ASSERT_EQ(stat(c.mountPoint.c_str(), &onPoint), 0);
      EXPECT_EQ(onPath.st_dev, onPoint.st_dev);
      EXPECT_EQ(answer.out, "--  " + c.mountPoint +
                                "  TMPFS  tmpfs  left out: a memory or pseudo file system\n");
    } else {
      EXPECT_EQ(answer.out,
                "--  " + target + "  TMPFS  tmpfs  left out: a memory or pseudo file system\n");
    }
  }
  // Several paths, one missing: the others are answered in order, the status is df's 1.
  const CommandResult several = runArgv({VOLSUM_DRIVEMAP, m1, dir_ + "/missing", t});
  EXPECT_EQ(several.exitCode, 1);
  EXPECT_EQ(several.out,
            m1Line + "--  " + t + "  TMPFS  tmpfs  left out: a memory or pseudo file system\n");
  EXPECT_EQ(several.err, "drivemap: " + dir_ + "/missing: No such file or directory\n");
}

// A FUSE file system over an image file (as a FAT driver in user space mounts one) names no
// device: it gets no letter, and drivemap says where it went.
TEST_F(InnerHostInNamespace, AFuseVolumeWithoutADeviceIsListedAsLeftOut) {
  const std::string image = dir_ + "/fat.img";
  std::ofstream(image) << std::string(4096, '\0');
  const std::string f = mountPoint("fat");
  if (std::string why; !scratch_->startFuse(VOLSUM_FUSE_ANSWERS, f,
                                            {"--fsname", image, "--subtype", "fusefat"}, why)) {
    GTEST_SKIP() << "a FUSE file system cannot be mounted here: " << why;
  }
  HostMachine machine(std::chrono::milliseconds(2000));
  EXPECT_EQ(volumeAt(machine, f), nullptr) << driveMapText(machine);
  const CommandResult map = runArgv({VOLSUM_DRIVEMAP});
  EXPECT_EQ(map.exitCode, 0) << map.describe();
  EXPECT_NE(
      map.out.find("\n--  " + f + "  FUSEFAT  " + image + "  left out: no device behind it\n"),
      std::string::npos)
      << map.out;
}

}  // namespace
}  // namespace volsum::machine
