// Off a terminal the PM programs are the DOS program they carry: the same output and exit
// status as volsumd itself. VOLSUM_SYSTEM chooses explicitly.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/command.h"

namespace {

using volsum::testing::runArgv;

const std::string kSource = VOLSUM_SOURCE_DIR;
const std::string kOffice = "VOLSUM_MACHINE=" + kSource + "/tests/machines/dos-office.toml";

// The program's name in volsumd's output as the PM program that carries it writes it: in the
// heading its eight-character field, in the usage line its name, on stderr its command.
std::string namedAs(std::string text, const std::string& program) {
  const std::string command = program.substr(program.rfind('/') + 1);
  std::string upper = command;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string field = (upper + "        ").substr(0, 8);
  const std::pair<std::string, std::string> names[] = {
      {"\nVOLSUMD  free space", "\n" + field + " free space"},
      {"Usage: VOLSUMD [", "Usage: " + upper + " ["},
      {"volsumd: ", command + ": "},
  };
  for (const auto& [from, to] : names) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

TEST(CarriedProgram, GivesWhatVolsumdGivesUnderItsOwnName) {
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
      EXPECT_EQ(got.out, namedAs(expected.out, program)) << program;
      EXPECT_EQ(got.err, namedAs(expected.err, program)) << program;
    }
  }
}

TEST(CarriedProgram, NamesItselfAsTheProgramTyped) {
  // The listing that cannot be written and the usage lines sent down a pipe come from the DOS
  // program within; they name the program the user typed, never volsumd.
  struct Case {
    const char* path;
    const char* command;
    const char* usage;
    const char* heading;
  } cases[] = {
      {VOLSUM_PATH, "volsum", "Usage: VOLSUM [/k | /m] [/S | /A] [/T]", "VOLSUM   free space"},
      {VOLSUM16_PATH, "volsum16", "Usage: VOLSUM16 [/k | /m] [/S | /A] [/T]",
       "VOLSUM16 free space"},
      {VOLSUMD_PATH, "volsumd", "Usage: VOLSUMD [/k | /m] [/S | /A] [/T]", "VOLSUMD  free space"},
  };
  for (const Case& c : cases) {
    volsum::testing::Command full;
    full.argv = {c.path, "/T"};
    full.env = {kOffice};
    full.stdoutTo = volsum::testing::Stdout::DevFull;
    const auto r = volsum::testing::run(full);
    EXPECT_EQ(r.exitCode, 1) << r.describe();
    EXPECT_EQ(r.err,
              std::string(c.command) + ": cannot write standard output: No space left on device\n");

    const auto usage = runArgv({c.path, "/?"}, {kOffice});
    EXPECT_EQ(usage.exitCode, 0) << usage.describe();
    EXPECT_EQ(usage.out.substr(0, usage.out.find('\n')), c.usage) << c.command;
    EXPECT_EQ(usage.out.find("VOLSUMD"),
              std::string(c.command) == "volsumd" ? 7u : std::string::npos)
        << usage.out;

    const auto listing = runArgv({c.path, "/T"}, {kOffice});
    EXPECT_EQ(listing.out.substr(1, std::string(c.heading).size()), c.heading) << listing.out;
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
