/*
 * Finds the option, builds its whole answer in memory, then writes it and turns any output error
 * into the exit status.
 */
#include "platform/command/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace volsum::command {

LinuxOption linuxOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // A string_view cannot be built from a null pointer.
    if (argv[i] == nullptr) continue;
    const std::string_view arg = argv[i];
    if (arg == "--help") return LinuxOption::Help;
    if (arg == "--version") return LinuxOption::Version;
  }
  return LinuxOption::None;
}

const char* version() { return VOLSUM_VERSION; }

std::string linuxAnswer(LinuxOption option, const char* command, const std::string& help) {
  // None gets the help text too.
  return option == LinuxOption::Version ? std::string(command) + " " + version() + "\n" : help;
}

int answerLinuxOption(LinuxOption option, const char* command, const std::string& help) {
  const std::string text = linuxAnswer(option, command, help);
  int error = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) error = errno;
  // Buffered text may fail only here, as on a full disk; an earlier error is kept.
  if (std::fflush(stdout) != 0 && error == 0) error = errno;
  if (error == 0 && std::ferror(stdout) != 0) error = EIO;
  // EPIPE is seen only where SIGPIPE is ignored or handled; by default the signal ends the
  // process.
  if (error == 0 || error == EPIPE) return 0;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", command, std::strerror(error));
  return 1;
}

}  // namespace volsum::command
