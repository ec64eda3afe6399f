#include "dos/run.h"

#include <csignal>
#include <cstdio>

#include "dos/standard_output.h"
#include "dos/volsumd_main.h"

namespace volsum::dos {

int run(int argc, char** argv, const ProgramName& name) {
  // A DOS program knows no broken pipe: output nobody reads any more is lost, and the exit
  // code stays 0 (volsumd /T | head -1).
  std::signal(SIGPIPE, SIG_IGN);
  const RecordedOutput& output = prepareStandardOutput();
  const int code = volsumdMain(argc, argv, name.nameField);
  // A listing that did not reach its file (a full disk, no standard output at all) is not
  // passed off as success.
  const int written = finishStandardOutput(name.command, stdout, output, stderr);
  return written != 0 ? written : code;
}

}  // namespace volsum::dos
