/*
 * Runs a child process with its output captured through a pipe, and uses that to find out whether
 * loop devices work. The parent reads until end of file or the deadline and then reaps the child,
 * so the exit status is known last.
 */
#include "platform/machine/test_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace volsum::machine::testing_support {

CommandResult runCommand(const std::vector<std::string>& argv, int timeoutMs,
                         const std::vector<std::string>& environment) {
  CommandResult result;
  int fds[2];
  // The command loses both pipe ends at exec and keeps just the dup2 copies, which lack the
  // close-on-exec flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        due - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    // With 60000 ms allowed and 45000 gone, this waits at most 15000. A negative timeout would
    // make poll wait forever, hence the floor of 0.
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready == 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (ready < 0) continue;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A command that cannot be executed shows as 127, one ended by a signal as -1.
  if (!result.timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::string loopDevicesUnusable(const std::string& scratchDir) {
  const std::string probe = scratchDir + "/probe.img";
  runCommand({"truncate", "-s", "1M", probe});
  const auto loop = runCommand({"losetup", "--find", "--show", probe}, 20000);
  if (loop.status != 0) return "loop devices cannot be set up here: " + loop.output;
  // losetup ends the name with a newline, which would otherwise become part of the argument below.
  std::string device = loop.output;
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
  runCommand({"losetup", "-d", device}, 20000);
  return "";
}

}  // namespace volsum::machine::testing_support
