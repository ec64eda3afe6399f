// drivemap: prints which host volume each drive letter stands for.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/machine/drivemap.h"

int main() {
  // A reader that has gone (drivemap | head -1) is no error; the output is simply not wanted.
  std::signal(SIGPIPE, SIG_IGN);
  // A closed descriptor 0-2 gets a read-only /dev/null: no file opened later takes the place
  // of standard output, and writing to a closed one fails as it should.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDONLY);
  }
  volsum::machine::HostMachine machine;
  const std::string text = volsum::machine::driveMapText(machine);
  int error = 0;
  if (std::fputs(text.c_str(), stdout) == EOF) error = errno;
  if (std::fflush(stdout) != 0 && error == 0) error = errno;
  if (error == 0 || error == EPIPE) return 0;
  std::fprintf(stderr, "drivemap: cannot write standard output: %s\n", std::strerror(error));
  return 1;
}
