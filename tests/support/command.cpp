/*
 * Starts programs with posix_spawnp and reports how they ended and what they wrote. run() prepares
 * the arguments, environment and descriptors, then reads both output pipes until they end or time
 * runs out, and only then reaps the child. That order matters: a child with a full pipe would
 * never exit if it were waited for first. runArgv() and dfBytes() build on run(), while
 * startInBackground() spawns by itself and leaves the reaping to its caller.
 */
#include "tests/support/command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

extern char** environ;

namespace volsum::testing {
namespace {

// The result points into the strings' own buffers, so the vector must outlive it unchanged. Two
// strings give three pointers, the last one the null that exec needs.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

/// A descriptor holding text, read from its start: the program may read it or not, and may
/// end before we could have written to a pipe.
int textDescriptor(const std::string& text) {
  // Close-on-exec covers this number only; the copy made on descriptor 0 stays open in the child.
  // That copy shares the file offset, hence the rewind after writing.
  const int fd = ::memfd_create("volsum-test-input", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

/// Reads both pipes to their ends or to the deadline; true when the deadline came first.
bool drain(int outFd, int errFd, std::string& out, std::string& err,
           std::chrono::steady_clock::time_point deadline) {
  // Both pipes are watched together, since a program blocked on a full stderr would never finish
  // its stdout. poll skips negative descriptors, so -1 marks a pipe that is absent or finished.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = (outFd >= 0 ? 1 : 0) + (errFd >= 0 ? 1 : 0);
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Whole milliseconds only: with 0.9 ms left the count is 0 and the deadline has come.
    if (left.count() <= 0) return true;
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    // A timeout or a signal leads back to the top, where the time left is worked out again.
    if (ready <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      // Any event leads to a read, not just POLLIN: a closed writer may report only POLLHUP, and
      // the read then returns 0, the end.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[k].fd = -1;
        --open;
      }
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& change : changes) {
    const std::size_t eq = change.find('=');
    // Without '=' eq is npos and substr takes the whole name. The added '=' keeps the match exact:
    // "DISPLAY" removes "DISPLAY=:0" but not "DISPLAY_X=1".
    const std::string prefix = change.substr(0, eq) + "=";
    std::erase_if(env, [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    if (eq != std::string::npos) env.push_back(change);
  }
  return env;
}

std::string CommandResult::describe() const {
  std::string how;
  if (!started) {
    how = "not started";
  } else if (timedOut) {
    // Asked before the signal, because a run killed at its limit also carries SIGKILL there.
    how = "killed at its time limit";
  } else if (signal != 0) {
    how = "ended by signal " + std::to_string(signal);
  } else {
    how = "exit status " + std::to_string(exitCode);
  }
  return how + "\n--- stdout\n" + out + "\n--- stderr\n" + err;
}

CommandResult run(const Command& command) {
  CommandResult result;
  if (command.argv.empty()) {
    result.err = "no program to run";
    return result;
  }
  std::vector<std::string> args = command.argv;
  std::vector<std::string> envStrings = environmentWith(command.env);
  auto argp = pointers(args);
  auto envp = pointers(envStrings);

  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  const int inFd = command.input ? textDescriptor(*command.input) : -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, inFd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  switch (command.stdoutTo) {
    case Stdout::Pipe:
      posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
      break;
    case Stdout::Closed:
      // Nothing in the child writes to the pipe here or with /dev/full, so drain() finds its end
      // at once and out stays empty.
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
    case Stdout::DevFull:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case Stdout::ReaderGone:
      posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
      ::close(outPipe[0]);
      // The -1 keeps drain() and the later closes away from a number that may be reused.
      outPipe[0] = -1;
      break;
  }
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (command.newSession) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent's write ends must go before drain(): while one is open, the pipe never reports its
  // end.
  if (inFd >= 0) ::close(inFd);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (spawned != 0) {
    if (outPipe[0] >= 0) ::close(outPipe[0]);
    ::close(errPipe[0]);
    result.err = "cannot start " + args[0];
    return result;
  }
  result.started = true;
  const auto deadline = std::chrono::steady_clock::now() + command.timeout;
  // The end is that of the pipes, not of the process: a grandchild holding one open also uses up
  // the time.
  result.timedOut = drain(outPipe[0], errPipe[0], result.out, result.err, deadline);
  if (result.timedOut) ::kill(pid, SIGKILL);
  if (outPipe[0] >= 0) ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // After a timeout exitCode stays -1, even if the program managed to exit just before the kill.
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

pid_t startInBackground(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<std::string> args = argv;
  auto argp = pointers(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

std::pair<std::uint64_t, std::uint64_t> dfBytes(const std::string& path) {
  const CommandResult df = runArgv({"df", "-B1", "--output=size,avail", path});
  if (!df.ok()) {
    ADD_FAILURE() << df.describe();
    return {0, 0};
  }
  // The heading line is dropped and >> skips the padding: "  1000  400" gives {1000, 400}.
  std::istringstream in(df.out);
  std::string header;
  std::getline(in, header);
  std::uint64_t size = 0;
  std::uint64_t avail = 0;
  in >> size >> avail;
  return {size, avail};
}

std::string visible(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, as a negative char would index before kHex. Byte 0xE9 gives 14 and 9, written
    // \xE9.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

CommandResult runArgv(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      std::chrono::milliseconds timeout) {
  // Members not named keep their defaults, so the program also gets a session of its own.
  return run({.argv = argv, .env = env, .timeout = timeout});
}

}  // namespace volsum::testing
