#include "dos/run.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "dos/standard_output.h"
#include "dos/volsumd_main.h"
#include "platform/command/command_line.h"

namespace volsum::dos {

namespace {

std::string linuxUsage(const char* command) {
  const std::string c = command;
  return "Usage: " + c + " [/k | /m] [/S | /A] [/T] [/?]\n" +  //
         "       " + c + " --help | --version\n" +
         "Prints drives C: to Z: (this host's mounts, or the machine VOLSUM_MACHINE names)\n"
         "with their capacity and free space, in colour on a terminal, else as plain text.\n"
         "  /k  sizes in thousands of bytes      /m  sizes in millions of bytes\n"
         "  /S  local and network drives in one list\n"
         "  /A  CD drives too (never counted); implies /S\n"
         "  /T  plain text on standard output, no colours\n"
         "  /?  the usage lines (any other letter after a slash too)\n"
         "  --help     this text                 --version  the version\n"
         "Options are upper or lower case; an argument without a slash is ignored.\n"
         "drivemap tells which mount is which letter; more in " +
         c + "(1).\n";
}

}  // namespace

int run(int argc, char** argv, const ProgramName& name) {
  // A DOS program knows no broken pipe: output nobody reads any more is lost, and the exit
  // code stays 0 (volsumd /T | head -1).
  std::signal(SIGPIPE, SIG_IGN);
  const RecordedOutput& output = prepareStandardOutput();
  if (const auto option = volsum::command::linuxOption(argc, argv);
      option != volsum::command::LinuxOption::None) {
    const std::string answer =
        volsum::command::linuxAnswer(option, name.command, linuxUsage(name.command));
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    return finishStandardOutput(name.command, stdout, output, stderr);
  }
  const int code = volsumdMain(argc, argv, name.nameField);
  // A listing that did not reach its file (a full disk, no standard output at all) is not
  // passed off as success.
  const int written = finishStandardOutput(name.command, stdout, output, stderr);
  return written != 0 ? written : code;
}

}  // namespace volsum::dos
