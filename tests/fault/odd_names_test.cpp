// Names from the outside with bytes a terminal would obey or misread: spaces, tabs, line
// breaks, ESC sequences, C1 controls, '%n%s', invalid UTF-8. Made real on the host (ext4
// labels, FUSE remote names, mount points) in a private mount namespace, and written into
// machine files. Expected: `volsumd /T` and `drivemap` show each one with every control
// character and stray byte as '?', never raw and never as a format; a machine file with a
// control character is refused with a message that is itself safe.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fault/fault_support.h"

namespace {

// The programs show text in the characters of the locale: these checks read UTF-8.
const std::string kUtf8 = "LC_ALL=C.UTF-8";

using namespace volsum::testing;  // NOLINT: the fault suite uses most of its support

struct OddName {
  const char* what;
  std::string raw;  ///< at most 11 bytes: a whole volume label
};

const std::vector<OddName>& oddNames() {
  static const std::vector<OddName> names = {
      {"space", "two words"},
      {"tab", "tab\there"},
      {"line break", "new\nline"},
      {"ESC sequence", "\x1b[1mred\x1b[m"},
      {"C1 CSI in UTF-8",
       "\xc2\x9b"
       "31mc1"},
      {"bare C1 byte",
       "\x9b"
       "2Jc1"},
      {"format", "%n%s%n%s"},
      {"invalid UTF-8", "bad\xff\xfe\xc3"},
      {"valid UTF-8",
       "\xc3\xbc"
       "ber"},
  };
  return names;
}

TEST(OddNames, OnTheHost) { runInnerHalfInPrivateNamespace("InnerFault.OddNamesOnTheHost"); }

TEST_F(InnerFault, OddNamesOnTheHost) {
  ScratchMounts scratch("volsum-fault");
  struct Made {
    const OddName* name;
    std::string ext4Point;
    std::string fusePoint;
    std::string remote;
  };
  std::vector<Made> made;
  std::string why;
  for (const OddName& name : oddNames()) {
    Made m{&name, scratch.makeDir("e " + name.raw), scratch.makeDir("f " + name.raw),
           "srv:/" + name.raw};
    if (!scratch.mountExt4({name.raw}, m.ext4Point, why)) GTEST_SKIP() << name.what << ": " << why;
    if (!scratch.startFuse(VOLSUM_FUSE_ANSWERS, m.fusePoint,
                           {"--fsname", m.remote, "--subtype", "sshfs"}, why)) {
      GTEST_SKIP() << name.what << ": " << why;
    }
    made.push_back(m);
  }

  const CommandResult listing =
      runArgv({VOLSUMD_PATH, "/T", "/S"}, {"VOLSUM_DEADLINE_MS=5000", "VOLSUM_MACHINE", kUtf8});
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  EXPECT_EQ(listing.err, "");
  EXPECT_EQ(terminalHazard(listing.out), "") << visible(listing.out);
  const CommandResult map = runArgv({VOLSUM_DRIVEMAP}, {"VOLSUM_DEADLINE_MS=5000", kUtf8});
  ASSERT_EQ(map.exitCode, 0) << map.err;
  EXPECT_EQ(terminalHazard(map.out), "") << visible(map.out);

  for (const Made& m : made) {
    const std::string label = shownAs(m.name->raw);
    const std::string remote = shownAs(m.remote);
    EXPECT_NE(listing.out.find("  " + label + " "), std::string::npos)
        << m.name->what << ": label " << visible(label) << " in\n"
        << visible(listing.out);
    EXPECT_NE(listing.out.find("  " + remote + " "), std::string::npos)
        << m.name->what << ": remote name " << visible(remote) << " in\n"
        << visible(listing.out);
    EXPECT_NE(map.out.find("  " + shownAs(m.ext4Point) + "  EXT4  /dev/loop"), std::string::npos)
        << m.name->what << " in\n"
        << visible(map.out);
    EXPECT_NE(map.out.find("  " + shownAs(m.fusePoint) + "  SSHFS  " + remote + "  ready\n"),
              std::string::npos)
        << m.name->what << " in\n"
        << visible(map.out);
  }
  // Nothing was taken as a format: the text is there as it came.
  EXPECT_NE(listing.out.find("%n%s%n%s"), std::string::npos);
}

/// Writes a machine file whose key (of [machine] for "description", else of [drive.C], a
/// remote drive for "data") holds value, a TOML basic string; keyLine: the key's line.
std::string machineFile(const std::string& key, const std::string& value, int& keyLine) {
  char name[] = "/tmp/volsum-fault-machine-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  const std::string entry = key + " = \"" + value + "\"";
  std::vector<std::string> lines = {"[machine]",
                                    key == "description" ? entry : "description = \"odd\"",
                                    "",
                                    "[drive.C]",
                                    "sectors_per_unit = 8",
                                    "units_total = 1000",
                                    "units_free = 10"};
  if (key != "fs") lines.push_back("fs = \"LAN\"");
  if (key == "data") lines.push_back("attach = \"remote\"");
  if (key != "description") lines.push_back(entry);
  std::ofstream file(name);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    file << lines[i] << "\n";
    if (lines[i] == entry) keyLine = static_cast<int>(i + 1);
  }
  return name;
}

struct FileCase {
  const char* what;
  const char* key;
  std::string value;  ///< as written between the quotes of the file
  bool refused;
  std::string shown;  ///< accepted: the text the listing shows; refused: what the message names
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

class OddNamesInMachineFiles : public testing::TestWithParam<FileCase> {};

TEST_P(OddNamesInMachineFiles, RefusedWithASafeMessageOrShownAsTheyAre) {
  const FileCase& c = GetParam();
  int keyLine = 0;
  const std::string path = machineFile(c.key, c.value, keyLine);
  const CommandResult run = runArgv({VOLSUMD_PATH, "/T"}, {"VOLSUM_MACHINE=" + path, kUtf8});
  std::remove(path.c_str());
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(terminalHazard(run.err), "") << visible(run.err);
  EXPECT_EQ(terminalHazard(run.out), "") << visible(run.out);
  if (c.refused) {
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_EQ(run.out, "");
    const auto lines = linesOf(run.err);
    ASSERT_EQ(lines.size(), 1u) << visible(run.err);
    EXPECT_EQ(lines[0].rfind("machine file " + path + ":" + std::to_string(keyLine), 0), 0u)
        << visible(run.err);
    EXPECT_NE(lines[0].find(c.shown.empty() ? std::string(c.key) : c.shown), std::string::npos)
        << visible(run.err);
  } else {
    EXPECT_EQ(run.exitCode, 0) << visible(run.err);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << visible(run.out);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OddNamesInMachineFiles,
    testing::Values(FileCase{"tab", "label", "tab\\there", true, ""},
                    FileCase{"line_break", "label", "new\\nline", true, ""},
                    FileCase{"esc", "label", "\\u001b[31mred", true, ""},
                    FileCase{"c1_csi", "label", "\\u009b31m", true, ""},
                    FileCase{"del", "fs", "HP\\u007fFS", true, ""},
                    FileCase{"raw_tab_in_fs", "fs", "HP\tFS", true, ""},
                    FileCase{"esc_in_description", "description", "\\u001b]0;title\\u0007", true,
                             ""},
                    FileCase{"invalid_utf8", "label", "bad\xff\xfe", true, "invalid utf-8"},
                    FileCase{"format", "label", "%n%s%n%s", false, "%n%s%n%s"},
                    FileCase{"esc_in_remote_name", "data", "srv:/share\\u001b[2J", true, ""},
                    FileCase{"format_in_remote_name", "data", "srv:/%n%s", false, "srv:/%n%s"},
                    FileCase{"space", "label", "two words", false, "two words"},
                    FileCase{"valid_utf8", "label",
                             "\xc3\xbc"
                             "ber",
                             false,
                             "\xc3\xbc"
                             "ber"}),
    [](const testing::TestParamInfo<FileCase>& param) { return std::string(param.param.what); });

}  // namespace
