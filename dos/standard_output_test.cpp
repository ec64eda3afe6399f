/*
 * Drives the recording stream over real descriptors: a full device, a pipe without a reader, a
 * temporary file, and a closed descriptor 1. The first three go through writeAndFinish, which
 * returns the status and the message together. The last runs in a forked child, since
 * prepareStandardOutput replaces stdout for the whole process.
 */
#include "dos/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

/// Writes a listing's worth of text to descriptor fd through a recording stream, flushing in
/// between as the listing does, then asks finishStandardOutput: its status and message.
constexpr const char* kLine = "C:  1,234,567  EXT4  SYSTEM  1A2B-3C4D\n";
constexpr const char* kLastLine = "the grand total line\n";

std::pair<int, std::string> writeAndFinish(int fd) {
  RecordedOutput state;
  state.fd = fd;
  std::FILE* stream = openRecordingStream(&state);
  std::FILE* errors = std::tmpfile();
  // 200 lines of 39 bytes are 7800, well inside the 65536-byte buffer, so nothing is written
  // before the flush below.
  for (int i = 0; i < 200; ++i) std::fputs(kLine, stream);
  std::fflush(stream);
  // More output follows a flush that may have failed; the error recorded there must still be the
  // one reported.
  std::fputs(kLastLine, stream);
  const int status = finishStandardOutput("volsumd", stream, state, errors);
  std::string message = contents(errors);
  std::fclose(errors);
  std::fclose(stream);
  return {status, message};
}

TEST(StandardOutput, AFullDiskIsReportedWithItsCause) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  const auto [status, message] = writeAndFinish(fd);
  close(fd);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message, "volsumd: cannot write standard output: No space left on device\n");
}

TEST(StandardOutput, AReaderThatWentAwayIsNoError) {
  // Without this the write would raise SIGPIPE and end the test process instead of returning
  // EPIPE.
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const auto [status, message] = writeAndFinish(fds[1]);
  close(fds[1]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(message, "");
}

TEST(StandardOutput, EverythingWrittenIsSuccessAndArrives) {
  std::FILE* file = std::tmpfile();
  const auto [status, message] = writeAndFinish(fileno(file));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(message, "");
  const std::string text = contents(file);
  std::fclose(file);
  EXPECT_EQ(text.size(), 200 * std::string(kLine).size() + std::string(kLastLine).size());
}

TEST(StandardOutput, AClosedStandardOutputStaysClosedForWrites) {
  // In a child: close descriptor 1, prepare, open a file (it must not become descriptor 1),
  // write the listing to stdout, and report.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    // The child's stderr becomes the pipe, so the parent can compare the message.
    dup2(report[1], 2);
    close(report[1]);
    close(1);
    RecordedOutput& state = prepareStandardOutput();
    const int later = open("/dev/null", O_WRONLY);
    std::fputs("listing\n", stdout);
    const int status = finishStandardOutput("volsumd", stdout, state, stderr);
    // _exit skips the exit handlers and stdio buffers inherited from the parent test process.
    _exit(later != 1 && status == 1 ? 0 : 3);
  }
  // While the parent held this write end, the read loop below would never see the end of the pipe.
  close(report[1]);
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << message;
  EXPECT_EQ(message, "volsumd: cannot write standard output: Bad file descriptor\n");
}

}  // namespace
