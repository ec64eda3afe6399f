// --help and --version, as every Linux command answers them, in all four programs: the answer
// on standard output, status 0, and nothing else done (no listing, no dialog, no machine read).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

using volsum::testing::runArgv;

const std::string kSource = VOLSUM_SOURCE_DIR;
const std::string kOffice = "VOLSUM_MACHINE=" + kSource + "/tests/machines/dos-office.toml";

struct Program {
  const char* path;
  const char* name;
  const char* usage;  // the first line of --help
};

const Program kPrograms[] = {
    {VOLSUM_PATH, "volsum", "Usage: volsum [/k | /m] [/S | /A] [/T] [/?]"},
    {VOLSUM16_PATH, "volsum16", "Usage: volsum16 [/k | /m] [/S | /A] [/T] [/?]"},
    {VOLSUMD_PATH, "volsumd", "Usage: volsumd [/k | /m] [/S | /A] [/T] [/?]"},
    {DRIVEMAP_PATH, "drivemap", "Usage: drivemap [--json] [--help]"},
};

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(LinuxOptions, HelpAndVersionAnswerAndDoNothingElse) {
  struct Case {
    std::vector<std::string> args, env;
    bool version;
  } cases[] = {
      {{"--help"}, {kOffice}, false},
      {{"--version"}, {kOffice}, true},
      // The dialog asked for by name cannot open here: it is not even tried.
      {{"--help"}, {kOffice, "VOLSUM_SYSTEM=os2"}, false},
      {{"--version"}, {kOffice, "VOLSUM_SYSTEM=dos"}, true},
      // A machine file that would be refused is not read.
      {{"--version"}, {"VOLSUM_MACHINE=/nonexistent/machine.toml"}, true},
      {{"--help"}, {"VOLSUM_MACHINE=http://127.0.0.1:1/metrics"}, false},
      // The first of the two counts.
      {{"--version", "--help"}, {kOffice}, true},
      {{"--help", "--version"}, {kOffice}, false},
  };
  for (const Program& p : kPrograms) {
    for (const Case& c : cases) {
      std::vector<std::string> argv = {p.path};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      const auto r = runArgv(argv, c.env);
      const std::string what = std::string(p.name) + " " + c.args[0] + " " + c.env[0];
      EXPECT_EQ(r.exitCode, 0) << what << r.describe();
      EXPECT_EQ(r.err, "") << what;
      if (c.version) {
        EXPECT_EQ(r.out, std::string(p.name) + " " + VOLSUM_VERSION + "\n") << what;
      } else {
        EXPECT_EQ(firstLine(r.out), p.usage) << what << "\n" << r.out;
        EXPECT_NE(r.out.find("--version"), std::string::npos) << what;
      }
      // Nothing of a listing, a drive map or the usage lines of the slash options.
      EXPECT_EQ(r.out.find("Total"), std::string::npos) << what << r.out;
      EXPECT_EQ(r.out.find("C:  "), std::string::npos) << what << r.out;
      EXPECT_EQ(r.out.find("Usage: VOLSUM"), std::string::npos) << what << r.out;
    }
  }
}

TEST(LinuxOptions, AfterSlashOptionsTheyStillAnswer) {
  // A slash option before them would list or print the usage lines; --help is answered first.
  for (const Program& p : kPrograms) {
    if (std::string(p.name) == "drivemap") continue;  // drivemap refuses any other argument
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/T", "--help"}, {"/x", "extra", "--help"}}) {
      std::vector<std::string> argv = {p.path};
      argv.insert(argv.end(), args.begin(), args.end());
      const auto r = runArgv(argv, {kOffice});
      EXPECT_EQ(r.exitCode, 0) << p.name << r.describe();
      EXPECT_EQ(firstLine(r.out), p.usage) << p.name << "\n" << r.out;
    }
  }
}

TEST(LinuxOptions, OtherArgumentsKeepTheirRule) {
  // Only the two words as they stand: anything else without a slash is ignored (the listing),
  // with a slash an option (the usage lines of the slash options).
  struct Case {
    std::string arg;
    bool listed;
  } cases[] = {{"--helpx", true}, {"-h", true},       {"--Help", true},    {"-version", true},
               {"help", true},    {"/--help", false}, {"/-version", false}};
  for (const char* path : {VOLSUM_PATH, VOLSUM16_PATH, VOLSUMD_PATH}) {
    for (const Case& c : cases) {
      const auto r = runArgv({path, "/T", c.arg}, {kOffice});
      EXPECT_EQ(r.exitCode, 0) << path << " " << c.arg << r.describe();
      EXPECT_EQ(r.out.find("Total") != std::string::npos, c.listed) << path << " " << c.arg;
      EXPECT_EQ(r.out.find("Usage: VOLSUM") != std::string::npos, !c.listed)
          << path << " " << c.arg;
    }
  }
}

}  // namespace
