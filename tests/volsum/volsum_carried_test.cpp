// Off a terminal the PM programs are the DOS program they carry: the same output and exit
// status as volsumd itself. VOLSUM_SYSTEM chooses explicitly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

using volsum::testing::runArgv;

const std::string kSource = VOLSUM_SOURCE_DIR;
const std::string kOffice = "VOLSUM_MACHINE=" + kSource + "/tests/machines/dos-office.toml";

TEST(CarriedProgram, GivesExactlyWhatVolsumdGives) {
  struct Case {
    std::vector<std::string> args, env;
  } cases[] = {
      {{"/T"}, {kOffice}},
      {{"/T", "/k", "/A"}, {kOffice}},
      {{"/?"}, {kOffice}},
      {{"/T"}, {kOffice, "VOLSUM_SYSTEM=dos"}},
      {{}, {kOffice, "VOLSUM_SYSTEM=dos", "NO_COLOR=1"}},
      {{"/T"}, {"VOLSUM_MACHINE=/nonexistent/machine.toml"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> reference = {VOLSUMD_PATH};
    reference.insert(reference.end(), c.args.begin(), c.args.end());
    const auto expected = runArgv(reference, c.env);
    ASSERT_TRUE(expected.started) << expected.describe();
    for (const char* program : {VOLSUM_PATH, VOLSUM16_PATH}) {
      std::vector<std::string> argv = {program};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      const auto got = runArgv(argv, c.env);
      EXPECT_EQ(got.exitCode, expected.exitCode) << program << " " << got.describe();
      EXPECT_EQ(got.out, expected.out) << program;
      EXPECT_EQ(got.err, expected.err) << program;
    }
  }
}

TEST(CarriedProgram, ABadSystemSettingIsOneLineAndStatusTwo) {
  for (const char* program : {VOLSUM_PATH, VOLSUM16_PATH}) {
    const auto r = runArgv({program, "/T"}, {kOffice, "VOLSUM_SYSTEM=windows"});
    EXPECT_EQ(r.exitCode, 2) << r.describe();
    EXPECT_EQ(r.out, "");
    const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    EXPECT_EQ(r.err, name + ": VOLSUM_SYSTEM must be os2 or dos, not \"windows\"\n");
  }
}

TEST(CarriedProgram, Os2WithoutATerminalSaysWhyAndFails) {
  const auto r = runArgv({VOLSUM_PATH}, {kOffice, "VOLSUM_SYSTEM=os2"});
  EXPECT_EQ(r.exitCode, 1) << r.describe();
  EXPECT_EQ(r.err,
            "volsum: VOLSUM_SYSTEM=os2, but the dialog cannot be shown: standard input and output "
            "are not a terminal\n");
}

TEST(CarriedProgram, NoSecondFileLiesBesideTheProgram) {
  // The DOS program is linked into the PM program, not started from a file beside it: a copy of
  // volsum alone in a folder, with no PATH, still lists.
  char dir[] = "/tmp/volsum-carried-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string copy = std::string(dir) + "/volsum";
  ASSERT_TRUE(runArgv({"cp", VOLSUM_PATH, copy}).ok());
  const auto r = runArgv({copy, "/T"}, {kOffice, "PATH=/nonexistent"});
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_NE(r.out.find("C:"), std::string::npos) << r.out;
  runArgv({"rm", "-rf", dir});
}

}  // namespace
