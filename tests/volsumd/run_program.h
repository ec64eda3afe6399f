#pragma once
// Test support: runs a built program as a child process, with a deadline, and collects what
// it wrote.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace volsum::testing {

/// How to run the program.
struct RunOptions {
  std::vector<std::pair<std::string, std::string>> setEnv;  ///< variables set for the child
  std::vector<std::string> unsetEnv;                        ///< variables removed for it
  bool newSession = true;  ///< setsid: the child has no controlling terminal
  std::chrono::milliseconds timeout{20000};
};

/// What the program did.
struct RunResult {
  int exitCode = -1;  ///< -1 when it did not exit normally (killed at the deadline)
  bool timedOut = false;
  std::string out;
  std::string err;
};

/// Runs program with args (argv[0] is the program), standard input /dev/null.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

/// Runs a shell command and returns its standard output ("" when it fails to start).
std::string commandOutput(const std::string& command);

}  // namespace volsum::testing
