#pragma once
// Running a program from a test: an argument vector (never a shell line), an optional standard
// input text, environment changes and a time limit after which it is killed.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

/// Starts argv (argv[0] a path or a name looked up in PATH) to run on beside the test: standard
/// input and output /dev/null, standard error this process's. Its pid, or -1 when it cannot
/// start; the caller ends and reaps it.
pid_t startInBackground(const std::vector<std::string>& argv);

/// The size and available bytes of the file system that holds path, as `df -B1` reports them;
/// {0, 0} (and a test failure) when df does not answer.
std::pair<std::uint64_t, std::uint64_t> dfBytes(const std::string& path);

/// Quotes a text for a message: printable ASCII kept, everything else (and '\\') as \xNN.
std::string visible(const std::string& text);

/// The environment of this process with the changes applied, as "NAME=value" entries.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes);

}  // namespace volsum::testing
