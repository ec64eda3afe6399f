#pragma once
// What the tests with a real node exporter (and a real metrics server) share: a free loopback
// port, whether one answers, the exporter's mount exclusion for a test's own folder, and why
// a machine cannot run them.

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace volsum::testing {

/// The whole text of a file ("" when it cannot be read).
std::string readWholeFile(const std::string& path);
/// A port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();
/// Whether something accepts connections on 127.0.0.1:port.
bool loopbackPortAnswers(int port);
/// A regular expression (RE2, as the exporter reads it) that matches every path not below
/// directory: the exporter then reports only the mounts of that test.
std::string notBelow(const std::string& directory);
/// Why this machine cannot run an exporter in a namespace of its own, with loop volumes and the
/// programs `needed` (full paths, each with its Debian package after a space); "" when it can.
std::string exporterTestUnavailable(const std::vector<std::string>& needed);

/// A program run beside the test with its output in a file (standard input from `stdinFd`, else
/// /dev/null); ended (SIGTERM, then SIGKILL after limit) and reaped by finish() or when it goes.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& log, int stdinFd = -1);
  ~Background() { finish(std::chrono::milliseconds(10000)); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  bool started() const { return started_; }
  /// True while it runs.
  bool running();
  /// Waits up to limit for it to end by itself (after sending signal, 0 for none), then kills
  /// it. Its exit status; -1 when it had to be killed or died of a signal.
  int finish(std::chrono::milliseconds limit, int signal = SIGTERM);

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool started_ = false;
};

}  // namespace volsum::testing
