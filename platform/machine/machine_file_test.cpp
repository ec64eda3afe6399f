#include "platform/machine/machine_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/machine/file_machine.h"
#include "platform/machine/machine.h"

namespace volsum::machine {
namespace {

// Test names in googletest may hold only letters, digits and underscores, which neither the file
// text nor the refusal offers, so the index serves. A case inserted in the middle renumbers those
// after it.
constexpr auto kByIndex = [](const auto& info) { return std::to_string(info.index); };

// The text is parsed as "t.toml", so a refusal here starts at the line number: "2: drive.C.fs:
// expected text".
struct RefusalCase {
  const char* text;
  const char* refusal;  ///< the whole line after "machine file t.toml:"
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, OneLineNamingFileLineAndKey) {
  const MachineFileRead read = parseMachineText(GetParam().text, "t.toml");
  EXPECT_FALSE(read.model.has_value());
  // Full equality, not a prefix: changing any wording of a refusal means changing the table too.
  // The std::string is needed because two C strings cannot be joined with +.
  EXPECT_EQ(read.refusal, std::string("machine file t.toml:") + GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    MachineFormat, Refusals,
    testing::Values(
        RefusalCase{"[drive.D]\nfs = \"FAT\"\nlable = \"X\"\n", "3: drive.D.lable: unknown key"},
        RefusalCase{"[machine]\ndescripton = \"x\"\n", "2: machine.descripton: unknown key"},
        RefusalCase{"[drives.C]\n", "1: drives: unknown key"},
        RefusalCase{"[drive.C.dos]\nremote = true\nfree = 1\n", "3: drive.C.dos.free: unknown key"},
        RefusalCase{"[[dos_redirection]]\nlocal = \"LPT1\"\nnetwork = \"x\"\ntyp = 3\n",
                    "4: dos_redirection[0].typ: unknown key"},
        RefusalCase{"[drive.C]\nserial = \"12\"\n", "2: drive.C.serial: expected an integer"},
        RefusalCase{"[drive.C]\nremovable = 1\n", "2: drive.C.removable: expected true or false"},
        RefusalCase{"[drive.C]\nfs = 5\n", "2: drive.C.fs: expected text"},
        RefusalCase{"[drive.C]\nattach = \"network\"\n",
                    "2: drive.C.attach: expected local, remote, chardev, pseudodev or none"},
        RefusalCase{"[drive.C]\nbytes_per_sector = 65536\n",
                    "2: drive.C.bytes_per_sector: out of range (0 to 65535)"},
        RefusalCase{"[drive.C]\nunits_total = 0x100000000\n",
                    "2: drive.C.units_total: out of range (0 to 4294967295)"},
        RefusalCase{"[drive.C]\nserial = -1\n",
                    "2: drive.C.serial: out of range (0 to 4294967295)"},
        RefusalCase{"[drive.C]\nlabel_error = 70000\n",
                    "2: drive.C.label_error: out of range (0 to 65535)"},
        RefusalCase{"[drive.C.dos]\nremovable_al = 256\n",
                    "2: drive.C.dos.removable_al: out of range (0 to 255)"},
        RefusalCase{"[drive.C]\nunits_total = 10\nunits_free = 11\n",
                    "3: drive.C.units_free: exceeds units_total"},
        RefusalCase{"[drive.C]\nbytes_per_sector = 65535\nsectors_per_unit = 65538\n"
                    "[drive.C.dos]\nfree16 = [1, 2, 3, 4]\n",
                    "3: drive.C.sectors_per_unit: an allocation unit of 2^32 bytes or more"},
        RefusalCase{"[drive.C]\nbytes_per_sector = 1\nsectors_per_unit = 65536\n",
                    "3: drive.C.sectors_per_unit: above 65535 needs dos.free16"},
        RefusalCase{"[drive.C]\nlabel = \"TWELVE_CHARS\"\n",
                    "2: drive.C.label: longer than 11 bytes"},
        RefusalCase{"[drive.C.dos]\nfs_type = \"NINECHARS\"\n",
                    "2: drive.C.dos.fs_type: longer than 8 bytes"},
        RefusalCase{"[drive.C]\nfs = \"A\\u0007B\"\n", "2: drive.C.fs: control character in text"},
        RefusalCase{"[drive.C]\nlabel = \"A\\u009B2J\"\n",
                    "2: drive.C.label: control character in text"},
        RefusalCase{"[drive.C]\ndata = \"\\u007F\"\n",
                    "2: drive.C.data: control character in text"},
        RefusalCase{"[drive.C.dos]\nmedia_id = \"49\"\n",
                    "2: drive.C.dos.media_id: expected \"48\", \"08\" or \"none\""},
        RefusalCase{"[drive.C.dos]\nfree16 = [1, 2, 3]\n",
                    "2: drive.C.dos.free16: expected an array of four integers"},
        RefusalCase{"[drive.C.dos]\nfree16 = [1, 2, 3, 65536]\n",
                    "2: drive.C.dos.free16[3]: out of range (0 to 65535)"},
        RefusalCase{"[drive.A]\n", "1: drive.A: drives A: and B: are never asked for"},
        RefusalCase{"[drive.B]\n", "1: drive.B: drives A: and B: are never asked for"},
        RefusalCase{"[drive.c]\n", "1: drive.c: not a drive letter (C to Z, upper case)"},
        RefusalCase{"[drive.CD]\n", "1: drive.CD: not a drive letter (C to Z, upper case)"},
        RefusalCase{"drive = 3\n", "1: drive: expected a table"},
        RefusalCase{"[[dos_redirection]]\nnetwork = \"x\"\n",
                    "1: dos_redirection[0].local: missing key"},
        RefusalCase{"[[dos_redirection]]\nlocal = \"LPT1\"\nnetwork = \"x\"\ntype = 300\n",
                    "4: dos_redirection[0].type: out of range (0 to 255)"}),
    kByIndex);

// Both sides of the limit are tried: 254 bytes must pass and 255 must fail, so an off-by-one in
// the check shows either way.
TEST(MachineFile, TextsOfMoreThan254BytesAreRefused) {
  const std::string ok = "[machine]\ndescription = \"" + std::string(254, 'x') + "\"\n";
  EXPECT_TRUE(parseMachineText(ok, "t.toml").model.has_value());
  const std::string tooLong = "[machine]\ndescription = \"" + std::string(255, 'x') + "\"\n";
  EXPECT_EQ(parseMachineText(tooLong, "t.toml").refusal,
            "machine file t.toml:2: machine.description: longer than 254 bytes");
}

TEST(MachineFile, InvalidTomlNamesTheLine) {
  const MachineFileRead read = parseMachineText("[drive.C]\nfs = \"FAT\n", "t.toml");
  EXPECT_EQ(read.refusal.rfind("machine file t.toml:2: not valid TOML: ", 0), 0u) << read.refusal;
}

// A refusal quotes at most a short, cleaned part of what the file wrote: a huge key or a
// line of junk gives a line a person can read, and no byte of it reaches a terminal raw.
TEST(MachineFile, RefusalsQuoteAShortCleanedPart) {
  // 1 << 20 is 1048576 bytes, far more than a refusal may quote but well under
  // kMaxMachineFileBytes.
  const std::string huge(1 << 20, 'k');
  struct Case {
    std::string text;
    std::string start;  ///< what the line begins with
  };
  const Case cases[] = {
      {"[machine]\n" + huge + " = 1\n", "machine file t.toml:2: machine.kkkk"},
      {"[drive.C]\n\"" + huge + "\" = 1\n", "machine file t.toml:2: drive.C.kkkk"},
      {"[machine]\n\"a\\u001b[31m" + huge + "\" = 1\n", "machine file t.toml:2: machine.a?[31mk"},
      {"[machine]\ndescription = 1" + huge + "\n", "machine file t.toml:2: not valid TOML: "},
  };
  for (const Case& c : cases) {
    const std::string refusal = parseMachineText(c.text, "t.toml").refusal;
    SCOPED_TRACE(c.start);
    // On failure only the first 200 bytes are printed, so that a broken cut does not fill the log
    // with a megabyte.
    EXPECT_EQ(refusal.rfind(c.start, 0), 0u) << refusal.substr(0, 200);
    // Leaves room for the file name, line, table name and a quote of 48 bytes plus "...", but not
    // for a second long copy of the input.
    EXPECT_LT(refusal.size(), 200u);
    EXPECT_EQ(refusal.find('\x1b'), std::string::npos);
  }
  // Text of exactly the limit is returned whole, without dots.
  EXPECT_EQ(refusalQuote(std::string(kRefusalQuoteBytes, 'x')),
            std::string(kRefusalQuoteBytes, 'x'));
  // One byte over: 49 bytes give the first 48 and "...", 51 in total, so the limit counts the
  // quoted bytes and not the dots.
  EXPECT_EQ(refusalQuote(std::string(kRefusalQuoteBytes + 1, 'x')),
            std::string(kRefusalQuoteBytes, 'x') + "...");
  // A cut never splits a character: "é" is two bytes.
  EXPECT_EQ(refusalQuote("a\u00e9", 2), "a...");
}

// A machine file is at most kMaxMachineFileBytes long; a longer one is refused by its size,
// before it is read (an 8 GiB file would otherwise take seconds and its size in memory).
TEST(MachineFile, ALargerFileIsRefusedByItsSizeBeforeItIsRead) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/volsum-size-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  struct Case {
    off_t size;
    std::string refusal;  ///< what the line begins with
  };
  // The limit is inclusive: 16777216 bytes pass the size check and fail in the parser, which gives
  // a line number, while one byte more is refused by size, with no line number because no line was
  // read. off_t{8} makes the shift happen in off_t; 8 << 30 would overflow a 32-bit int.
  const Case cases[] = {
      {static_cast<off_t>(kMaxMachineFileBytes),
       "machine file " + dir + "/m.toml:1: not valid TOML"},
      {static_cast<off_t>(kMaxMachineFileBytes) + 1,
       "machine file " + dir + "/m.toml: larger than 16 MiB"},
      {off_t{8} << 30, "machine file " + dir + "/m.toml: larger than 16 MiB"},
  };
  const std::string path = dir + "/m.toml";
  for (const Case& c : cases) {
    // A file of that size, all zero bytes and holes: at the limit it is read (and is no TOML).
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Extends the empty file without writing data, so even the 8 GiB case takes next to no disk
    // space.
    ASSERT_EQ(::ftruncate(fd, c.size), 0);
    ::close(fd);
    // If loading takes five seconds, the alarm kills the child and the case fails instead of
    // stalling. Exit code 7 stands for success because 0 or 1 could also come from an ordinary end
    // of the process.
    EXPECT_EXIT(
        {
          alarm(5);
          std::string refusal;
          const bool refused = FileMachine::load(path, refusal) == nullptr;
          std::exit(refused && refusal.rfind(c.refusal, 0) == 0 ? 7 : 1);
        },
        testing::ExitedWithCode(7), "")
        << c.size;
  }
  // The file goes first, since rmdir removes only an empty directory.
  unlink(path.c_str());
  rmdir(dir.c_str());
}

// The reason is the system's own text for the error, and there is no line number because nothing
// was read.
TEST(MachineFile, MissingFileIsRefusedWithTheSystemsReason) {
  EXPECT_EQ(readMachineFile("/nonexistent/x.toml").refusal,
            "machine file /nonexistent/x.toml: No such file or directory");
}

TEST(MachineFile, ReadsEveryDriveKey) {
  // Drive C gets plain facts, E gets the faults, F has no drive behind it, and D is left out on
  // purpose so that a gap between letters can be checked.
  const MachineFileRead read = parseMachineText(
      "[machine]\ndescription = \"d\"\ndos_long_names = true\n"
      "[drive.C]\nfs = \"HPFS\"\nlabel = \"SYSTEM\"\nserial = 0x1A2B3C4D\n"
      "bytes_per_sector = 512\nsectors_per_unit = 4\nunits_total = 65524\nunits_free = 1000\n"
      "[drive.E]\nattach = \"chardev\"\nremovable = true\nlabel_error = 21\n"
      "ioctl_error = 31\nalloc_error = 21\nopen_error = 32\nattach_error = 5\n"
      "[drive.F]\nattach = \"none\"\n"
      "[[dos_redirection]]\nlocal = \"LPT1\"\nnetwork = \"\\\\\\\\S\\\\P\"\ntype = 3\n",
      "t.toml");
  // Must be an ASSERT: the lines below dereference the model, which is undefined when the read was
  // refused.
  ASSERT_TRUE(read.model) << read.refusal;
  const MachineModel& m = *read.model;
  EXPECT_EQ(m.info.description, "d");
  EXPECT_TRUE(m.info.longNames);
  // Not set in the text, so this checks the default, next to longNames which the text turns on.
  EXPECT_FALSE(m.info.extendedFree);
  ASSERT_EQ(m.info.redirections.size(), 1u);
  EXPECT_EQ(m.info.redirections[0].local, "LPT1");
  // Two layers of escaping are undone: the eight backslashes before S in the C++ source are four
  // in the TOML text and two in the value.
  EXPECT_EQ(m.info.redirections[0].network, "\\\\S\\P");
  EXPECT_EQ(m.info.redirections[0].type, 3);
  // The slot is the distance from 'A', so C is index 2. The dereference relies on the text having
  // a table for C.
  const FileDrive& c = *m.drives['C' - 'A'];
  EXPECT_EQ(c.drive.letter, 'C');
  EXPECT_EQ(c.drive.fs, "HPFS");
  EXPECT_EQ(c.drive.serial, 0x1A2B3C4Du);
  EXPECT_EQ(c.geometry.bytesPerSector, 512);
  EXPECT_EQ(c.geometry.sectorsPerUnit, 4u);
  EXPECT_EQ(c.geometry.unitsTotal, 65524u);
  EXPECT_EQ(c.geometry.unitsFree, 1000u);
  const FileDrive& e = *m.drives['E' - 'A'];
  EXPECT_EQ(e.drive.attach, Attach::CharDev);
  EXPECT_TRUE(e.drive.removable);
  // 21, the format's number for a drive that is not ready, becomes that fault.
  EXPECT_EQ(e.drive.labelFault, Fault::notReady());
  // The ioctl_error key lands in removableFault. Unlike 21, the number 31 stays a plain numbered
  // fault.
  EXPECT_EQ(e.drive.removableFault, Fault::numbered(31));
  EXPECT_EQ(e.allocFault, Fault::notReady());
  EXPECT_EQ(e.drive.openFault, Fault::numbered(32));
  EXPECT_EQ(e.drive.attachFault, Fault::numbered(5));
  EXPECT_EQ(c.drive.attachFault, Fault{});
  EXPECT_EQ(m.drives['F' - 'A']->drive.attachFault, Fault::noDrive());  // attach = "none"
  // A letter without a table stays an empty slot, even though C and E around it are filled.
  EXPECT_FALSE(m.drives['D' - 'A'].has_value());
}

TEST(MachineText, KeepsTheAnswerOverridesAsTheFileGivesThem) {
  // D contradicts itself on purpose: it is attached as remote while its dos table says remote =
  // false, and both must survive the read. Its sectors_per_unit of 70000 is above 65535 and
  // accepted only because free16 is given as well.
  const MachineFileRead read = parseMachineText(
      "[drive.D]\nattach = \"remote\"\nsectors_per_unit = 70000\n"
      "[drive.D.dos]\nremote = false\nremovable_al = 7\nlabel = \"\"\n"
      "media_id = \"08\"\nmedia_id_al = 5\nfs_type = \"NET\"\nredirect = \"\"\n"
      "extended_free = true\nfree16 = [64, 2, 512, 4]\n"
      "[drive.E]\nfs = \"HPFS\"\n[drive.F.dos]\nmedia_id = \"none\"\n"
      "[drive.G.dos]\nmedia_id = \"48\"\n",
      "t.toml");
  ASSERT_TRUE(read.model) << read.refusal;
  const AnswerOverrides& d = read.model->drives['D' - 'A']->drive.overrides;
  EXPECT_EQ(d.remote, false);
  EXPECT_EQ(d.removableCode, 7);
  // An empty text in the file is an answer of its own. It must not collapse into "not given",
  // which is what E below has for the same field.
  EXPECT_EQ(d.label, "");
  EXPECT_EQ(d.mediaForms, MediaForms::OlderOnly);
  EXPECT_EQ(d.mediaFailCode, 5);
  EXPECT_EQ(d.fsType, "NET");
  EXPECT_EQ(d.redirect, "");
  EXPECT_EQ(d.extendedFree, true);
  // The four words keep the order of the file's array.
  EXPECT_EQ(d.freeWords, (std::array<std::uint16_t, 4>{64, 2, 512, 4}));
  // A drive without the table has every answer from its facts: nothing is filled in here.
  const AnswerOverrides& e = read.model->drives['E' - 'A']->drive.overrides;
  // E has a table but no dos table, so every override must test as unset; a default filled in by
  // the reader would fail here.
  EXPECT_FALSE(e.remote || e.removableCode || e.label || e.mediaForms || e.mediaFailCode ||
               e.fsType || e.redirect || e.extendedFree || e.freeWords);
  EXPECT_EQ(read.model->drives['F' - 'A']->drive.overrides.mediaForms, MediaForms::Neither);
  EXPECT_EQ(read.model->drives['G' - 'A']->drive.overrides.mediaForms, MediaForms::Both);
}

// Gives each test its own file, which the test fills through write, as often as it likes, and
// which is removed afterwards.
class FileMachineTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/volsum-machine-XXXXXX";
    // mkstemp creates the file and returns it open. Only the name is wanted, so the descriptor is
    // closed at once and write opens the file anew.
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = pattern;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  void write(const std::string& text, int mtimeSecond) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. That has to happen before the times are set below, or the late write would replace the
    // chosen modification time.
    std::ofstream(path_, std::ios::trunc) << text;
    // Distinct modification times, so a same-size rewrite is still seen as a change.
    const timespec times[2] = {{mtimeSecond, 0}, {mtimeSecond, 0}};
    // An ASSERT in a helper leaves only the helper: a failure is recorded, but the calling test
    // goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  }
  std::string path_;
};

TEST_F(FileMachineTest, ReReadsOnChangeAndKeepsTheLastGoodModel) {
  // Start from a good file; the steps that follow are a same-size change, a refused version and a
  // good one again, each with a later modification time.
  write("[drive.C]\nfs = \"HPFS\"\nunits_total = 5\nsectors_per_unit = 1\n", 1000);
  std::string refusal;
  auto machine = FileMachine::load(path_, refusal);
  ASSERT_TRUE(machine) << refusal;
  EXPECT_EQ(machine->drive('C')->fs, "HPFS");
  EXPECT_EQ(machine->drive('D'), nullptr);
  EXPECT_EQ(machine->allocation('C').geometry.unitsTotal, 5u);
  // Asking for the allocation of an absent drive gives a result carrying a fault, whereas drive()
  // gives a null pointer.
  EXPECT_EQ(machine->allocation('D').fault, Fault::noDrive());

  write("[drive.C]\nfs = \"FAT1\"\nunits_total = 5\nsectors_per_unit = 1\n", 1001);  // same size
  machine->refresh();
  EXPECT_EQ(machine->drive('C')->fs, "FAT1");

  // The refused version holds a valid drive C before the bad key in D. Nothing of D may show up
  // afterwards: a version is taken whole or not at all.
  write("[drive.C]\nfs = \"FAT1\"\n[drive.D]\nlable = \"x\"\n", 1002);
  testing::internal::CaptureStderr();
  machine->refresh();
  machine->refresh();  // the same refused version: counted once
  // The machine prints nothing: the dialog may own the terminal stderr goes to.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(machine->lastRefusal(), "machine file " + path_ + ":4: drive.D.lable: unknown key");
  EXPECT_EQ(machine->refusals(), 1);
  EXPECT_EQ(machine->drive('C')->fs, "FAT1");
  EXPECT_EQ(machine->drive('D'), nullptr);

  // A good version replaces the model rather than merging into it, so C disappears. It clears the
  // last refusal but leaves the count at 1, which is a running total.
  write("[drive.D]\nalloc_error = 21\n", 1003);
  machine->refresh();
  EXPECT_EQ(machine->drive('C'), nullptr);
  EXPECT_EQ(machine->allocation('D').fault, Fault::notReady());
  EXPECT_EQ(machine->lastRefusal(), "");
  EXPECT_EQ(machine->refusals(), 1);
}

// The dialog's cheap question between refreshes: whether the file is another version than the
// one last read, good or refused, without reading it.
TEST_F(FileMachineTest, SourceChangedSaysWhetherARefreshWouldReadTheFileAgain) {
  write("[drive.C]\nfs = \"HPFS\"\n", 1000);
  std::string refusal;
  auto machine = FileMachine::load(path_, refusal);
  ASSERT_TRUE(machine) << refusal;
  EXPECT_FALSE(machine->sourceChanged());
  write("[drive.C]\nfs = \"FAT1\"\n", 1001);  // the same size, a later time
  EXPECT_TRUE(machine->sourceChanged());
  EXPECT_TRUE(machine->sourceChanged());  // asking is not reading
  EXPECT_EQ(machine->drive('C')->fs, "HPFS");
  machine->refresh();
  EXPECT_EQ(machine->drive('C')->fs, "FAT1");
  EXPECT_FALSE(machine->sourceChanged());
  write("[drive.C]\nfs = \"FAT1\"\n[drive.D]\nlable = \"x\"\n", 1002);  // refused
  EXPECT_TRUE(machine->sourceChanged());
  machine->refresh();
  EXPECT_EQ(machine->refusals(), 1);
  EXPECT_FALSE(machine->sourceChanged());  // a refused version is not asked for again
  ASSERT_EQ(std::remove(path_.c_str()), 0);
  EXPECT_TRUE(machine->sourceChanged());  // gone is a change too: the refresh says so
  machine->refresh();
  EXPECT_FALSE(machine->sourceChanged());
  write("[drive.E]\nfs = \"JFS\"\n", 1003);
  EXPECT_TRUE(machine->sourceChanged());
  machine->refresh();
  EXPECT_NE(machine->drive('E'), nullptr);
  EXPECT_FALSE(machine->sourceChanged());
}

// A replacement by rename keeps nothing of the old file but may keep its size and modification
// time (a copy that keeps the times, moved over it): its new inode is the change.
TEST_F(FileMachineTest, ARenameOverTheFileIsAChangeEvenWithTheSameSizeAndTime) {
  write("[drive.C]\nfs = \"HPFS\"\n", 1000);
  std::string refusal;
  auto machine = FileMachine::load(path_, refusal);
  ASSERT_TRUE(machine) << refusal;
  const std::string next = path_ + ".new";
  {
    std::ofstream(next) << "[drive.C]\nfs = \"JFS1\"\n";
    const timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, next.c_str(), times, 0), 0);
  }
  ASSERT_EQ(std::rename(next.c_str(), path_.c_str()), 0);
  machine->refresh();
  EXPECT_EQ(machine->drive('C')->fs, "JFS1");
}

/// The whole machine file of the changing-file cases, its last number cut short (a valid file
/// with a wrong figure, as a rewrite in place leaves it for a moment) and cut inside a key.
const std::string kWholeFile =
    "[drive.D]\nfs = \"HPFS\"\nbytes_per_sector = 512\nsectors_per_unit = 8\n"
    "units_total = 600000\nunits_free = 520000\n";
const std::string kCutNumber = kWholeFile.substr(0, kWholeFile.find("520000") + 4);
const std::string kCutKey = kWholeFile.substr(0, kWholeFile.find("units_free") + 8);

/// Changes a machine file the way writers do.
struct Writer {
  std::string path;
  /// Truncates and writes, as "cat new > file" does.
  void write(const std::string& text) const {
    std::ofstream(path, std::ios::trunc | std::ios::binary) << text;
  }
  void append(const std::string& text) const {
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
  }
  /// Writes a new file beside it and renames it over the old one.
  void replace(const std::string& text) const {
    std::ofstream(path + ".new", std::ios::trunc | std::ios::binary) << text;
    std::rename((path + ".new").c_str(), path.c_str());
  }
  /// Rewrites the file in place with text of the same size and sets its modification time
  /// back, as a copy that keeps the times does: only its change time tells. It first waits
  /// until the file system's clock (the coarse one) has passed the file's change time.
  void rewriteKeepingTheTime(const std::string& text) const {
    const FileStamp old = fileStampOf(path);
    for (;;) {
      timespec now{};
      clock_gettime(CLOCK_REALTIME_COARSE, &now);
      if (static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec > old.ctimeNs) break;
      usleep(1000);
    }
    write(text);
    const timespec times[2] = {{old.mtimeNs / 1000000000, old.mtimeNs % 1000000000},
                               {old.mtimeNs / 1000000000, old.mtimeNs % 1000000000}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
};

// A machine file written while it is read: a read counts only when nothing changed during it,
// a file changed a moment ago is read only once it has stood still for the settle time, a
// refused text is refused only when it reads the same twice, and a file that keeps changing
// is refused as changing. The writer acts at chosen moments of the reading (no race): before
// a read, after a read's bytes are in, or while the reader waits for the file to settle. The
// clock says the file changed this very instant, or an hour ago.
TEST_F(FileMachineTest, AFileWrittenWhileItIsReadIsReadAgainOrRefusedAsChanging) {
  using Hook = std::function<void(const Writer&, int)>;
  struct Case {
    const char* what;
    std::string initial;
    std::chrono::milliseconds age;  ///< how long ago the clock says the file changed
    Hook beforeRead;
    Hook afterRead;
    Hook pause;
    std::string outcome;  ///< "free N" for the drive's free units, else the refusal
    int reads;
    int pauses;
    std::chrono::milliseconds firstWait{0};
  };
  const std::chrono::milliseconds settle = MachineFileReading{}.settle;
  const std::chrono::milliseconds emptySettle = MachineFileReading{}.emptySettle;
  constexpr std::chrono::milliseconds kNow{0};
  constexpr std::chrono::milliseconds kHour{3600 * 1000};
  // Longer ago than a file must stand still, shorter than an empty one must.
  constexpr std::chrono::milliseconds kStill{60};
  const std::string name = "machine file " + path_;
  const Case cases[] = {
      {"grows while it is read", kCutNumber, kNow, nullptr,
       [](const Writer& w, int read) {
         if (read == 0) w.append(kWholeFile.substr(kCutNumber.size()));
       },
       nullptr, "free 520000", 2, 1, settle},
      {"is renamed over while it is read", kWholeFile, kNow, nullptr,
       [](const Writer& w, int read) {
         if (read == 0) w.replace(kCutNumber + "1\n");
       },
       nullptr, "free 52001", 2, 1, settle},
      {"is rewritten in place, same size and time, while it is read", kWholeFile, kNow, nullptr,
       [](const Writer& w, int read) {
         if (read == 0) w.rewriteKeepingTheTime(kCutNumber + "99\n");
       },
       nullptr, "free 520099", 2, 1, settle},
      {"stands still between two writes", kCutNumber, kNow, nullptr, nullptr,
       [](const Writer& w, int pause) {
         if (pause == 0) w.append(kWholeFile.substr(kCutNumber.size()));
       },
       "free 520000", 2, 2, settle},
      {"is emptied and stands still a while (the truncation writes the old contents out)", "",
       kStill, nullptr, nullptr,
       [](const Writer& w, int pause) {
         if (pause == 0) w.write(kWholeFile);
       },
       "free 520000", 2, 1, emptySettle - kStill},
      {"was emptied a while ago", "", kHour, nullptr, nullptr, nullptr, "", 1, 0},
      {"was written a while ago", kWholeFile, kStill, nullptr, nullptr, nullptr, "free 520000", 1,
       0},
      {"is cut inside a key, its times too coarse to show it", kCutKey, kHour,
       [](const Writer& w, int read) {
         if (read == 1) w.write(kWholeFile);
       },
       nullptr, nullptr, "free 520000", 2, 0},
      {"never stops changing", kWholeFile, kNow, nullptr,
       [](const Writer& w, int) { w.append("\n"); }, nullptr,
       name + ": still changing after 5 reads", 5, 0},
      {"is broken and stays so", kCutKey, kHour, nullptr, nullptr, nullptr,
       name + ":6: not valid TOML: Error while parsing key-value pair: encountered end-of-file", 2,
       0},
      {"was written an hour ago", kWholeFile, kHour, nullptr, nullptr, nullptr, "free 520000", 1,
       0},
      {"was written a moment ago", kWholeFile, kNow, nullptr, nullptr, nullptr, "free 520000", 1, 1,
       settle},
  };
  for (const Case& c : cases) {
    const Writer writer{path_};
    writer.write(c.initial);
    int reads = 0;
    int pauses = 0;
    MachineFileReading how;
    how.beforeRead = [&](int read) {
      ++reads;
      if (c.beforeRead) c.beforeRead(writer, read);
    };
    how.afterRead = [&](int read) {
      if (c.afterRead) c.afterRead(writer, read);
    };
    std::chrono::nanoseconds firstWait{0};
    how.pause = [&](std::chrono::nanoseconds wait) {
      if (pauses == 0) firstWait = wait;
      if (c.pause) c.pause(writer, pauses);
      ++pauses;
    };
    how.nowNs = [&] {
      const FileStamp now = fileStampOf(path_);
      return std::max(now.mtimeNs, now.ctimeNs) + std::chrono::nanoseconds(c.age).count();
    };
    const MachineFileRead read = readMachineFile(path_, how);
    const std::string outcome =
        read.model && read.model->drives['D' - 'A']
            ? "free " + std::to_string(read.model->drives['D' - 'A']->geometry.unitsFree)
            : read.refusal;
    EXPECT_EQ(outcome, c.outcome) << c.what;
    EXPECT_EQ(reads, c.reads) << c.what;
    EXPECT_EQ(pauses, c.pauses) << c.what;
    EXPECT_EQ(firstWait, c.firstWait) << c.what;
    if (read.model) {
      EXPECT_EQ(read.stamp, fileStampOf(path_)) << c.what;
    }
  }
}

// Opening reports a refused file to the caller and prints nothing: main decides. A caller that
// uses the machine without asking gets the same line and the process stops.
TEST_F(FileMachineTest, ProcessMachineReportsABadFileToItsCaller) {
  write("[drive.D]\nlable = \"x\"\n", 1000);
  const std::string line = "machine file " + path_ + ":2: drive.D.lable: unknown key";
  // The environment variable and the process-wide machine are set up in the child only, so other
  // tests do not see them. Comparing addresses checks that a second call returns the same stored
  // result. The pattern "^$" demands an empty stderr.
  EXPECT_EXIT(
      {
        setenv("VOLSUM_MACHINE", path_.c_str(), 1);
        const std::optional<std::string>& refusal = openProcessMachine();
        const bool once = &openProcessMachine() == &refusal;
        std::exit(refusal.has_value() && *refusal == line && once ? 7 : 1);
      },
      testing::ExitedWithCode(7), "^$");
  // The anchors make this the whole of stderr, one line and its line break. The dots of the key
  // are escaped because the text is a regular expression.
  const std::string expected = "^machine file " + path_ + ":2: drive\\.D\\.lable: unknown key\n$";
  EXPECT_DEATH(
      {
        setenv("VOLSUM_MACHINE", path_.c_str(), 1);
        processMachine();
      },
      expected);
}

// Texts are UTF-8 in the file and code page 850 in the model: one byte a character, so an
// eleven-character label fits however many UTF-8 bytes it takes.
TEST(MachineFileText, LabelsAndNamesAreInTheCodePage) {
  std::string refusal;
  // The path starts at the source directory, so the test does not depend on the directory it is
  // run from.
  const auto machine =
      FileMachine::load(std::string(VOLSUM_SOURCE_DIR) + "/tests/machines/codepage.toml", refusal);
  ASSERT_NE(machine, nullptr) << refusal;
  // The literal is split because a \x escape takes in every hex digit that follows: written
  // together, \x8B and c would be read as the single escape \x8Bc.
  EXPECT_EQ(machine->drive('C')->label,
            "\x9An\x8B"
            "c\x9B"
            "d\x82");
  // Eleven characters that take more than one byte each in UTF-8 become eleven bytes, exactly the
  // label limit.
  EXPECT_EQ(machine->drive('D')->label, "\x8E\x99\x9A\x84\x94\x81\xE1\x90\xD4\xD2\xB7");
  EXPECT_EQ(machine->drive('E')->label, "??? ?");
  EXPECT_EQ(machine->drive('R')->data,
            "\\\\S\x90RVER\\B\x81"
            "cher");
  // Twelve characters make twelve bytes in the code page, one too many, so the limit is applied
  // after the conversion.
  const MachineFileRead tooLong = parseMachineText("[drive.C]\nlabel = \"ÄÖÜäöüßÉÈÊÀÁ\"\n", "t");
  EXPECT_EQ(tooLong.refusal, "machine file t:2: drive.C.label: longer than 11 bytes");
}

// Only a regular file is a machine file. A directory once read as an empty machine, and a
// FIFO without a writer or /dev/zero held the program for ever: each is one line, at once.
TEST(MachineFilePaths, OnlyARegularFileIsOne) {
  char pattern[] = "/tmp/volsum-paths-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string fifo = dir + "/fifo";
  // No one opens this FIFO for writing, so an ordinary blocking open for reading would wait
  // without end.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string refusal;
  };
  // None of these refusals has a line number, as the path is turned down before any text is
  // parsed. The missing path keeps the system's reason instead of "not a regular file".
  const Case cases[] = {
      {dir, "machine file " + dir + ": not a regular file"},
      {fifo, "machine file " + fifo + ": not a regular file"},
      {"/dev/zero", "machine file /dev/zero: not a regular file"},
      {dir + "/missing", "machine file " + dir + "/missing: No such file or directory"},
  };
  for (const Case& c : cases) {
    // In a child with an alarm: a read that blocks fails the case instead of the whole run.
    EXPECT_EXIT(
        {
          alarm(5);
          std::string refusal;
          const bool refused = FileMachine::load(c.path, refusal) == nullptr;
          std::exit(refused && refusal == c.refusal ? 7 : 1);
        },
        testing::ExitedWithCode(7), "")
        << c.path;
  }
  unlink(fifo.c_str());
  rmdir(dir.c_str());
}

TEST_F(FileMachineTest, ProcessMachineReadsTheNamedFile) {
  write("[drive.Q]\nfs = \"NFS\"\n", 1000);
  // An empty result from openProcessMachine means the file was accepted; processMachine then
  // answers from it. C is not in the file, so a null pointer for it shows that no drive is added
  // from elsewhere.
  EXPECT_EXIT(
      {
        setenv("VOLSUM_MACHINE", path_.c_str(), 1);
        const bool opened = !openProcessMachine().has_value();
        const Drive* q = processMachine().drive('Q');
        std::exit(opened && q != nullptr && q->fs == "NFS" && processMachine().drive('C') == nullptr
                      ? 7
                      : 1);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace volsum::machine

// The TOML parser's handling of some non-ASCII characters outside strings is undefined
// behaviour: such files are refused before they reach it, and texts may still hold them.
TEST(MachineFileGuard, NonAsciiOutsideTextsIsRefusedAndInsideTextsKept) {
  struct Case {
    std::string text;
    std::string refusal;  // "" when the file is good
  };
  // Strings of both quote styles and comments may hold non-ASCII characters. The third case is
  // refused although it lies between quotes: the character comes right after a backslash, where an
  // escape is expected. The last two place one after a closed string and inside a table header.
  const Case cases[] = {
      {"[machine]\ndescription = \"caf\u00e9\" # na\u00efve\n", ""},
      {"[machine]\ndescription = '''x\u00e9'''\n", ""},
      {"[machine]\ndescription = \"\\\u039b\"\n",
       "machine file g.toml:2: not valid TOML: a non-ASCII character outside a string or comment"},
      {"[machine]\ndescription = \"x\" \u00e9\n",
       "machine file g.toml:2: not valid TOML: a non-ASCII character outside a string or comment"},
      {"[drive\ufefd\n",
       "machine file g.toml:1: not valid TOML: a non-ASCII character outside a "
       "string or comment"},
  };
  for (const Case& c : cases) {
    const auto read = volsum::machine::parseMachineText(c.text, "g.toml");
    EXPECT_EQ(read.refusal, c.refusal) << c.text;
    // Ties the two results together: a model is present exactly when the refusal is empty.
    EXPECT_EQ(read.model.has_value(), c.refusal.empty()) << c.text;
  }
}

// The machine files people try and the survey's fixtures are all accepted.
TEST(MachineFileExamples, AreAccepted) {
  // Tightening a rule in the reader can break these files, so they guard against refusing what was
  // accepted before. The failure message prints the refusal, which names the file and the line.
  for (const char* name :
       {"examples/office.toml", "examples/big-server.toml", "examples/troubled.toml",
        "tests/machines/doscalls.toml", "tests/machines/survey-office.toml",
        "tests/machines/survey-edge.toml", "tests/machines/survey-faults.toml",
        "tests/machines/survey-faults-later.toml"}) {
    const auto read = volsum::machine::readMachineFile(std::string(VOLSUM_SOURCE_DIR) + "/" + name);
    EXPECT_TRUE(read.model.has_value()) << read.refusal;
  }
}
