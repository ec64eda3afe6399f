// The runner against sh and coreutils: how a program ended, what it wrote where, its input,
// its environment, and its time limit.

#include "tests/support/command.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>

namespace volsum::testing {
namespace {

// One row of the table: a command and what its result must match. A normal end has signal 0, an
// end by a signal has exitCode -1.
struct RunCase {
  const char* name;
  Command command;
  int exitCode;
  int signal;
  std::string out;
  std::string err;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name; without it a
// failing case would be printed as the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runs, EndsAndWritesAsTheProgramDid) {
  const RunCase& c = GetParam();
  const CommandResult r = run(c.command);
  // Checked apart from the exit code, because -1 there can stand for a signal the program met by
  // itself as well as for a kill at the time limit.
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.describe();
  EXPECT_EQ(r.signal, c.signal) << r.describe();
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

// In EndedBySignal $$ is the shell itself, so the runner sees the signal and not a status such as
// 143 from a surviving shell. InputText prints its lines swapped, which needs both to have
// arrived. ${HOME-gone} gives "gone" only when HOME is unset, not when it is empty. /bin/echo is
// run by its full path, and that path heads the expected error texts.
INSTANTIATE_TEST_SUITE_P(
    Cases, Runs,
    ::testing::Values(
        RunCase{"OutAndErrApart",
                {.argv = {"sh", "-c", "echo one; echo two >&2; exit 7"}},
                7,
                0,
                "one\n",
                "two\n"},
        RunCase{"EndedBySignal", {.argv = {"sh", "-c", "kill -TERM $$"}}, -1, SIGTERM, "", ""},
        RunCase{
            "InputText",
            {.argv = {"sh", "-c", "read a; read b; echo \"$b $a\""}, .input = "first\nsecond\n"},
            0,
            0,
            "second first\n",
            ""},
        RunCase{"NoInputIsDevNull", {.argv = {"cat"}}, 0, 0, "", ""},
        RunCase{"EnvironmentSetAndRemoved",
                {.argv = {"sh", "-c", "echo \"$VOLSUM_T_SET ${HOME-gone}\""},
                 .env = {"VOLSUM_T_SET=a b", "HOME"}},
                0,
                0,
                "a b gone\n",
                ""},
        RunCase{"NewSessionHasNoTerminal",
                {.argv = {"sh", "-c",
                          "if (: </dev/tty) 2>/dev/null; then echo tty; else echo none; fi"}},
                0,
                0,
                "none\n",
                ""},
        RunCase{"StdoutClosed",
                {.argv = {"/bin/echo", "x"}, .stdoutTo = Stdout::Closed},
                1,
                0,
                "",
                "/bin/echo: write error: Bad file descriptor\n"},
        RunCase{"StdoutDevFull",
                {.argv = {"/bin/echo", "x"}, .stdoutTo = Stdout::DevFull},
                1,
                0,
                "",
                "/bin/echo: write error: No space left on device\n"},
        RunCase{"StdoutReaderGone",
                {.argv = {"/bin/echo", "x"}, .stdoutTo = Stdout::ReaderGone},
                -1,
                SIGPIPE,
                "",
                ""}),
    [](const ::testing::TestParamInfo<RunCase>& param) { return std::string(param.param.name); });

TEST(Run, KillsAtTheTimeLimitAndKeepsWhatCameBefore) {
  const auto start = std::chrono::steady_clock::now();
  // exec puts sleep in the shell's own process, so the kill hits sleep itself and no child is left
  // holding the output open.
  const CommandResult r = run({.argv = {"sh", "-c", "echo early; exec sleep 30"},
                               .timeout = std::chrono::milliseconds(300)});
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_EQ(r.out, "early\n");
  // Far above the 300 ms limit, for a slow machine, and well below the 30 s sleep: run() must have
  // come back because of the kill.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Run, AProgramThatDoesNotExistIsNotStarted) {
  const CommandResult r = runArgv({"/nonexistent/volsum-no-such-program"});
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.ok());
  // The runner's own message stands in err, where the standard error of a started program would
  // be.
  EXPECT_NE(r.err.find("cannot start"), std::string::npos);
}

}  // namespace
}  // namespace volsum::testing
