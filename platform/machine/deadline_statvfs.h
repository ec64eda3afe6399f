#pragma once
// statvfs (and the superblock probe) with a deadline. Each volume is asked from a child
// process: a statfs stuck in a dead server or a FUSE daemon that never answers cannot be
// interrupted, not even by SIGKILL, and a thread stuck in it would hold up the whole
// program's exit; a read of a failing disk's superblock can take as long. A child can simply
// be abandoned.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/machine/volume_identity.h"

namespace volsum::machine {

/// The figures the geometry is made from.
struct VolumeSize {
  std::uint64_t fragmentSize = 0;  ///< f_frsize
  std::uint64_t blocks = 0;        ///< f_blocks
  std::uint64_t available = 0;     ///< f_bavail
};

/// What a child found: the sizes (nullopt: statvfs failed) and, when a device was named, what
/// libblkid read from it.
struct VolumeAnswer {
  std::optional<VolumeSize> size;
  Superblock superblock;
};

/// The default deadline, and the environment variable that overrides it (milliseconds).
inline constexpr int kDefaultDeadlineMs = 800;
inline constexpr const char* kDeadlineVariable = "VOLSUM_DEADLINE_MS";

/// The deadline in force: VOLSUM_DEADLINE_MS when it holds a number 1 … 60000, else 800 ms.
std::chrono::milliseconds deadlineFromEnvironment();

/// Asks volumes, keyed by a caller's name, each from its own child process. At most one child
/// per key exists at any time: a key whose child is still stuck gets no second one. Children
/// that end are reaped; stuck ones are never waited for, so the program can exit at once.
class DeadlineStatvfs {
 public:
  explicit DeadlineStatvfs(std::chrono::milliseconds deadline);
  ~DeadlineStatvfs();
  DeadlineStatvfs(const DeadlineStatvfs&) = delete;
  DeadlineStatvfs& operator=(const DeadlineStatvfs&) = delete;

  /// Starts asking statvfs of path, and the superblock of device unless it is empty, under
  /// key, unless a child for key is still running (then that child's answer, when it comes,
  /// serves). The deadline of the request runs from now. mountId >= 0: the size is given only
  /// when path is still that mount (not one unmounted, or hidden under another, since the
  /// mount table was read); otherwise the answer has no size.
  /// deviceType, the mount's file-system type, narrows the superblock probe to that type.
  void start(const std::string& key, const std::string& path, const std::string& device = "",
             int mountId = -1, const std::string& deviceType = "");
  /// Asks as start() does, but in this process and at once: only for volumes whose file
  /// system cannot block (a local block device), where a helper would cost more than the
  /// question. collect() then gives the answer.
  void answerHere(const std::string& key, const std::string& path, const std::string& device = "",
                  int mountId = -1, const std::string& deviceType = "");
  /// Waits until the key's answer comes or its deadline passes; nullopt: no answer in time
  /// (or none was started). The same answer is given again until the next start().
  std::optional<VolumeAnswer> collect(const std::string& key);
  /// Reaps abandoned children that have ended since (also done by start()).
  void reap();
  /// Children started and not yet reaped (stuck ones included).
  std::size_t childrenAlive() const;

 private:
  struct Request {
    pid_t pid = -1;
    int fd = -1;  ///< read end of the child's answer pipe; -1 once read or abandoned
    std::chrono::steady_clock::time_point due;
    bool answered = false;
    std::optional<VolumeAnswer> answer;
  };
  void finish(Request& request);

  std::chrono::milliseconds deadline_;
  pid_t owner_;  ///< the process whose children these are (a forked copy leaves them alone)
  std::map<std::string, Request> requests_;
};

}  // namespace volsum::machine
