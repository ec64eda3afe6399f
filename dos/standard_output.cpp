/*
 * Puts a stdio stream in front of a descriptor so that the errno of its first failed write is
 * still known when the run ends. prepareStandardOutput installs such a stream as stdout, printing
 * goes on as usual, and finishStandardOutput flushes it and turns the shared RecordedOutput into
 * an exit status and at most one message.
 */
#include "dos/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

ssize_t writeRecording(void* cookie, const char* data, std::size_t size) {
  auto* state = static_cast<RecordedOutput*>(cookie);
  std::size_t done = 0;
  // write may take only part of the bytes: after 4096 of 10000, the next turn offers the remaining
  // 5904.
  while (done < size) {
    const ssize_t n = ::write(state->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Later failures leave the first cause in place; a return of 0 sets no errno, so EIO stands
      // in for it.
      if (state->firstError == 0) state->firstError = n < 0 ? errno : EIO;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

std::FILE* openRecordingStream(RecordedOutput* state) {
  cookie_io_functions_t functions{};
  functions.write = writeRecording;
  std::FILE* stream = ::fopencookie(state, "w", functions);
  if (stream == nullptr) return nullptr;
  // Fully buffered, the whole listing fits: its fate is known at a flush.
  static char buffer[1 << 16];
  if (::isatty(state->fd) == 0)
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
  else
    std::setvbuf(stream, nullptr, _IOLBF, 0);
  return stream;
}

RecordedOutput& prepareStandardOutput() {
  for (int fd = 0; fd <= 2; ++fd) {
    // open() takes the lowest free descriptor: the closed ones fill up in order.
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDONLY);
  }
  static RecordedOutput state;
  std::FILE* stream = openRecordingStream(&state);
  if (stream != nullptr) stdout = stream;  // glibc lets a program replace its stdout
  return state;
}

int finishStandardOutput(const char* program, std::FILE* stream, const RecordedOutput& state,
                         std::FILE* errors) {
  // Flushing comes first, because buffered bytes may reach writeRecording, and set firstError,
  // only here.
  const bool flushFailed = std::fflush(stream) != 0;
  if (!flushFailed && std::ferror(stream) == 0 && state.firstError == 0) return 0;
  if (state.firstError == EPIPE) return 0;
  std::fprintf(errors, "%s: cannot write standard output: %s\n", program,
               state.firstError != 0 ? std::strerror(state.firstError) : "write error");
  std::fflush(errors);
  return 1;
}
