// The DOS program carried in the executable, started from memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/loader/loader.h"

extern "C" {
// Placed by the assembler from the DOS program's file (see carried_program.S.in).
extern const unsigned char volsumCarriedProgram[];
extern const unsigned char volsumCarriedProgramEnd[];
}

extern char** environ;

namespace volsum::loader {

const unsigned char* dosProgramBytes() { return volsumCarriedProgram; }
std::size_t dosProgramSize() {
  return static_cast<std::size_t>(volsumCarriedProgramEnd - volsumCarriedProgram);
}

void startDosProgram(char** argv, std::string* error) {
  // The program runs from memory: no second file has to lie beside this one. Close-on-exec is
  // fine for an executable that needs no interpreter reading it by path.
  const int fd = memfd_create("volsumd", MFD_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = std::string("memfd_create: ") + std::strerror(errno);
    return;
  }
  const unsigned char* bytes = dosProgramBytes();
  std::size_t left = dosProgramSize();
  while (left > 0) {
    const ssize_t n = write(fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error != nullptr)
        *error = std::string("writing the DOS program: ") + std::strerror(errno);
      close(fd);
      return;
    }
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
  fexecve(fd, argv, environ);
  if (error != nullptr) *error = std::string("starting the DOS program: ") + std::strerror(errno);
  close(fd);
}

}  // namespace volsum::loader
