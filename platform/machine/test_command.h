#pragma once
// Running a command from a test: an argument vector (never a shell line), its output, and a
// time limit after which it is killed.

#include <string>
#include <vector>

namespace volsum::machine::testing_support {

struct CommandResult {
  int status = -1;  ///< exit status; -1 when it did not end normally or timed out
  bool timedOut = false;
  std::string output;  ///< standard output and standard error together
};

/// Runs argv[0] (searched in PATH) with extra environment entries "NAME=value".
CommandResult runCommand(const std::vector<std::string>& argv, int timeoutMs = 60000,
                         const std::vector<std::string>& environment = {});

/// Whether a loop device can be attached here (they may exist and still not be attachable, as
/// in a confined container): tries one over a small image in scratchDir. "" when it can, else
/// the reason.
std::string loopDevicesUnusable(const std::string& scratchDir);

}  // namespace volsum::machine::testing_support
