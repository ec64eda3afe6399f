// Standard output that goes wrong under the programs: a reader that stops after one line or
// has gone, no descriptor at all, a full disk. No hang, no crash, no garbage; a listing that
// could not be written is said so (one line on stderr, exit status 1); a reader that went away
// on purpose (EPIPE) is no error.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fault/fault_support.h"

namespace {

using namespace volsum::testing;  // NOLINT: the fault suite uses most of its support

const std::string kMachine = std::string(VOLSUM_SOURCE_DIR) + "/tests/machines/dos-office.toml";

struct OutputCase {
  const char* name;
  std::vector<std::string> argv;
  Stdout output;
  int status;           ///< the exit status expected
  const char* message;  ///< "" when stderr must stay empty, else a text its one line holds
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class BrokenOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(BrokenOutput, EndsAtOnceAndSaysWhatHappened) {
  const OutputCase& c = GetParam();
  const CommandResult run = volsum::testing::run(
      {.argv = c.argv, .env = {"VOLSUM_MACHINE=" + kMachine}, .stdoutTo = c.output});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0) << "ended by a signal";
  EXPECT_EQ(run.exitCode, c.status) << run.err;
  if (std::string(c.message).empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    const auto lines = linesOf(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
  }
  EXPECT_EQ(terminalHazard(run.err), "");
}

const std::string kVolsumd = VOLSUMD_PATH;
const std::string kDrivemap = VOLSUM_DRIVEMAP;

INSTANTIATE_TEST_SUITE_P(
    Programs, BrokenOutput,
    testing::Values(OutputCase{"listing_to_a_pipe", {kVolsumd, "/T"}, Stdout::Pipe, 0, ""},
                    OutputCase{"listing_reader_gone", {kVolsumd, "/T"}, Stdout::ReaderGone, 0, ""},
                    OutputCase{"listing_to_no_descriptor",
                               {kVolsumd, "/T"},
                               Stdout::Closed,
                               1,
                               "volsumd: cannot write standard output: Bad file descriptor"},
                    OutputCase{"listing_to_a_full_disk",
                               {kVolsumd, "/T"},
                               Stdout::DevFull,
                               1,
                               "volsumd: cannot write standard output: No space left on device"},
                    OutputCase{"usage_to_a_full_disk",
                               {kVolsumd, "/?"},
                               Stdout::DevFull,
                               1,
                               "volsumd: cannot write standard output: No space left on device"},
                    OutputCase{"usage_reader_gone", {kVolsumd, "/?"}, Stdout::ReaderGone, 0, ""},
                    OutputCase{"drive_map_to_a_full_disk",
                               {kDrivemap},
                               Stdout::DevFull,
                               1,
                               "drivemap: cannot write standard output: No space left on device"},
                    OutputCase{"drive_map_to_no_descriptor",
                               {kDrivemap},
                               Stdout::Closed,
                               1,
                               "drivemap: cannot write standard output: Bad file descriptor"},
                    OutputCase{"drive_map_reader_gone", {kDrivemap}, Stdout::ReaderGone, 0, ""}),
    [](const testing::TestParamInfo<OutputCase>& param) { return std::string(param.param.name); });

// `volsumd /T | head -1` through a real shell pipeline: the first line and nothing else, and
// volsumd's own exit status 0 with nothing on stderr.
TEST(BrokenOutputPipeline, HeadOneTakesTheFirstLine) {
  char pattern[] = "/tmp/volsum-fault-head-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // The status of volsumd itself, not of head: kept in a file by a wrapper.
  const std::string wrapped =
      "cd '" + dir + "' && { '" + kVolsumd + "' /T 2>err; echo \"$?\" > rc; } | head -1";
  const CommandResult run = runArgv({"/bin/sh", "-c", wrapped}, {"VOLSUM_MACHINE=" + kMachine});
  const CommandResult full = runArgv({kVolsumd, "/T"}, {"VOLSUM_MACHINE=" + kMachine});
  const CommandResult rc = runArgv({"/bin/cat", dir + "/rc", dir + "/err"});
  runArgv({"/bin/rm", "-rf", dir});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_FALSE(linesOf(full.out).empty());
  EXPECT_EQ(run.out, linesOf(full.out)[0] + "\n");
  EXPECT_EQ(rc.out, "0\n") << "volsumd's status, then its stderr";
}

}  // namespace
