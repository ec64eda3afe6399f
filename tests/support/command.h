#pragma once
// Running a program from a test: an argument vector (never a shell line), an optional standard
// input text, environment changes and a time limit after which it is killed.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace volsum::testing {

/// Where the program's standard output goes: a pipe read to the end, no descriptor 1 at all,
/// /dev/full, or a pipe whose reader has gone before the program starts (EPIPE).
enum class Stdout { Pipe, Closed, DevFull, ReaderGone };

/// What to run and how.
struct Command {
  std::vector<std::string> argv{};     ///< argv[0] a path, or a name looked up in PATH
  std::vector<std::string> env{};      ///< "NAME=value" sets NAME, "NAME" alone removes it
  std::optional<std::string> input{};  ///< standard input; none: /dev/null
  std::chrono::milliseconds timeout{20000};
  Stdout stdoutTo = Stdout::Pipe;
  bool newSession = true;  ///< setsid: the program has no controlling terminal
};

/// What the program did.
struct CommandResult {
  bool started = false;  ///< false when it could not be started (the reason in err)
  int exitCode = -1;     ///< its exit status; -1 when it was killed or timed out
  int signal = 0;        ///< the signal that ended it, 0 if none
  bool timedOut = false;
  std::string out;
  std::string err;

  /// True when it ended by exit(0).
  bool ok() const { return exitCode == 0; }
  /// How it ended and what it wrote, for a failure message.
  std::string describe() const;
};

/// Runs the command to its end (or to its time limit: then SIGKILL).
CommandResult run(const Command& command);

/// run() of argv with these environment changes, stdin /dev/null, output to pipes.
CommandResult runArgv(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env = {},
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

/// The environment of this process with the changes applied, as "NAME=value" entries.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes);

}  // namespace volsum::testing
