/*
 * Checks whether the machine can run the exporter tests, picks and probes loopback ports, builds
 * the exporter's mount exclusion, and runs a program beside the test. A Background forks in its
 * constructor, and running() and finish() then share its pid and wait status. Whichever of them
 * reaps the child sets the pid to -1, so a later call neither signals nor waits for a number the
 * system may have reused.
 */
#include "tests/remote/exporter_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/command.h"
#include "tests/support/loopback.h"

namespace volsum::testing {

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int freeLoopbackPort() { return LoopbackListener().port(); }

bool loopbackPortAnswers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected =
      fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return connected;
}

std::string notBelow(const std::string& directory) {
  const std::string prefix = directory + "/";
  const auto hex = [](char c) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(c));
    return std::string(text);
  };
  std::string pattern = "^(?:";
  std::string head;
  // One pair of alternatives per prefix character: the path ends here, or differs here. For "/a"
  // the prefix is "/a/": "/a" matches by ending after two characters, "/ab" by its third not being
  // a slash, and "/a/x" matches nothing. This needs no lookahead, which RE2 lacks.
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (i > 0) pattern += "|";
    pattern += head + "$|" + head + "[^" + hex(prefix[i]) + "]";
    // Hex escapes keep characters such as "." or "]" literal, inside the brackets and outside.
    head += hex(prefix[i]);
  }
  return pattern + ")";
}

std::string exporterTestUnavailable(const std::vector<std::string>& needed) {
  using std::chrono::milliseconds;
  if (::geteuid() != 0) return "mounting needs root";
  for (const std::string& entry : needed) {
    // Without a blank, find gives npos and substr keeps the whole entry as the path.
    const std::string path = entry.substr(0, entry.find(' '));
    if (::access(path.c_str(), X_OK) != 0) {
      const std::size_t blank = entry.find(' ');
      return "no " + path +
             (blank == std::string::npos ? ""
                                         : " (Debian package " + entry.substr(blank + 1) + ")");
    }
  }
  if (::access("/dev/loop-control", R_OK | W_OK) != 0) return "no loop devices here";
  if (!runArgv({"mkfs.ext4", "-V"}, {}, milliseconds(10000)).ok()) return "no mkfs.ext4 here";
  if (!runArgv({"unshare", "-m", "-p", "-f", "--mount-proc", "true"}, {}, milliseconds(10000))
           .ok()) {
    return "unshare -m -p -f --mount-proc is not available here";
  }
  return "";
}

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& log, int stdinFd) {
  pid_ = ::fork();
  if (pid_ == 0) {
    if (stdinFd >= 0) {
      ::dup2(stdinFd, 0);
    } else {
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
    }
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // putenv keeps the pointer itself; env outlives the exec, and only the child's environment
    // changes.
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // Tells only that the fork worked: a program that cannot be executed still counts as started and
  // ends with status 127.
  started_ = pid_ > 0;
}

bool Background::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    // Kept for finish(), which can no longer wait for a child reaped here.
    status_ = status;
    pid_ = -1;
    return false;
  }
  return true;
}

int Background::finish(std::chrono::milliseconds limit, int signal) {
  using std::chrono::steady_clock;
  if (pid_ > 0 && signal != 0) ::kill(pid_, signal);
  const auto due = steady_clock::now() + limit;
  while (running() && steady_clock::now() < due) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still unreaped after the limit, so the blocking wait follows a signal the child cannot ignore.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    return -1;
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

}  // namespace volsum::testing
