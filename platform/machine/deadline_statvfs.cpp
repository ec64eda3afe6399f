#include "platform/machine/deadline_statvfs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/machine/superblock_reader.h"

namespace volsum::machine {
namespace {

/// The child's one message: fixed size, well below PIPE_BUF, so it is written at once.
struct Message {
  unsigned char sizeOk;
  VolumeSize size;
  char type[32];
  char version[32];
  char label[256];
  char uuid[128];
};

template <std::size_t N>
void putText(char (&field)[N], const std::string& text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

template <std::size_t N>
std::string getText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

/// Reads exactly size bytes unless the writer ends first; returns the bytes read.
std::size_t readAll(int fd, void* buffer, std::size_t size) {
  std::size_t done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (done < size) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

/// True when pid has ended (and is reaped now).
bool reaped(pid_t pid) {
  int status = 0;
  const pid_t r = ::waitpid(pid, &status, WNOHANG);
  return r == pid || (r < 0 && errno == ECHILD);
}

void putSuperblock(Message& message, const Superblock& found) {
  putText(message.type, found.type);
  putText(message.version, found.version);
  putText(message.label, found.label);
  putText(message.uuid, found.uuid);
}

/// What the volume at path says: its sizes when path is still mount mountId (any mount when
/// mountId < 0), and, when a device is named, its label and UUID: from the mounted file system
/// where the kernel tells them, else from the device's superblock.
Message ask(const std::string& path, const std::string& device, int mountId,
            const std::string& deviceType) {
  Message message{};
  struct statvfs st;
  // The size, the label and the mount check are asked of one opened path, so all speak of the
  // same mount: a path whose mount went away (or was covered) since the table was read leads
  // to the volume below, whose figures must not pass for this one's. Asking the label needs a
  // handle that can be read (a directory opened for reading); the rest needs none.
  const bool labelHere = !device.empty() && identityFromMount(deviceType);
  int at = labelHere ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  const bool readable = at >= 0;
  if (!readable) at = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  bool sameMount = at >= 0;
  if (sameMount && mountId >= 0) {
    struct statx sx {};
    if (::statx(at, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) == 0 &&
        (sx.stx_mask & STATX_MNT_ID) != 0) {
      sameMount = sx.stx_mnt_id == static_cast<std::uint64_t>(mountId);
    }
  }
  if (sameMount && ::fstatvfs(at, &st) == 0) {
    message.sizeOk = 1;
    message.size.fragmentSize = st.f_frsize;
    message.size.blocks = st.f_blocks;
    message.size.available = st.f_bavail;
  }
  std::optional<Superblock> mounted;
  if (readable && sameMount) mounted = readMountedIdentity(at, deviceType);
  if (at >= 0) ::close(at);
  if (mounted) {
    putSuperblock(message, *mounted);
  } else if (!device.empty()) {
    putSuperblock(message, probeSuperblock(device, deviceType));
  }
  return message;
}

VolumeAnswer answerOf(const Message& message) {
  VolumeAnswer answer;
  if (message.sizeOk == 1) answer.size = message.size;
  answer.superblock.type = getText(message.type);
  answer.superblock.version = getText(message.version);
  answer.superblock.label = getText(message.label);
  answer.superblock.uuid = getText(message.uuid);
  return answer;
}

}  // namespace

std::chrono::milliseconds deadlineFromEnvironment() {
  const char* text = std::getenv(kDeadlineVariable);
  if (text != nullptr && *text != '\0') {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end == '\0' && value >= 1 && value <= 60000) return std::chrono::milliseconds(value);
  }
  return std::chrono::milliseconds(kDefaultDeadlineMs);
}

DeadlineStatvfs::DeadlineStatvfs(std::chrono::milliseconds deadline)
    : deadline_(deadline), owner_(::getpid()) {}

DeadlineStatvfs::~DeadlineStatvfs() {
  // A forked copy of the program exiting must not touch its parent's helpers.
  if (::getpid() != owner_) return;
  // Never wait here: a stuck child must not hold up the exit. Ended ones are reaped; the rest
  // are left to whoever inherits them.
  for (auto& [key, request] : requests_) {
    if (request.fd >= 0) ::close(request.fd);
    if (request.pid > 0 && !reaped(request.pid)) ::kill(request.pid, SIGKILL);
  }
  reap();
}

void DeadlineStatvfs::reap() {
  // Only abandoned children: one that was never collected still holds an answer to read.
  for (auto& [key, request] : requests_) {
    if (request.pid > 0 && request.answered && reaped(request.pid)) {
      request.pid = -1;
      if (request.fd >= 0) ::close(request.fd);
      request.fd = -1;
    }
  }
}

std::size_t DeadlineStatvfs::childrenAlive() const {
  std::size_t alive = 0;
  for (const auto& [key, request] : requests_) {
    if (request.pid > 0) ++alive;
  }
  return alive;
}

void DeadlineStatvfs::finish(Request& request) {
  if (request.fd >= 0) {
    ::close(request.fd);
    request.fd = -1;
  }
  if (request.pid > 0) {
    // The child writes its answer and exits; a short blocking wait is safe once it wrote.
    int status = 0;
    while (::waitpid(request.pid, &status, 0) < 0 && errno == EINTR) {
    }
    request.pid = -1;
  }
}

void DeadlineStatvfs::start(const std::string& key, const std::string& path,
                            const std::string& device, int mountId, const std::string& deviceType) {
  reap();
  Request& request = requests_[key];
  request.answered = false;
  request.answer.reset();
  request.due = std::chrono::steady_clock::now() + deadline_;
  if (request.pid > 0) {
    // Still asking from an earlier survey: no second request; it may yet answer in time.
    if (!reaped(request.pid)) return;
    request.pid = -1;
    if (request.fd >= 0) ::close(request.fd);
    request.fd = -1;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (pid == 0) {
    // Child: it keeps nothing of the parent's open files but its answer pipe: a stuck child
    // must not hold the parent's output open for a reader. The programs are single-threaded,
    // so the child may use libblkid (which allocates) before it exits.
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
    }
    ::dup2(fds[1], 3);
    fds[1] = 3;
    if (::close_range(4, ~0u, 0) != 0) {
      for (int fd = 4; fd < 1024; ++fd) ::close(fd);
    }
    const Message message = ask(path, device, mountId, deviceType);
    const ssize_t written = ::write(fds[1], &message, sizeof message);
    ::_exit(written == static_cast<ssize_t>(sizeof message) ? 0 : 1);
  }
  ::close(fds[1]);
  request.pid = pid;
  request.fd = fds[0];
}

void DeadlineStatvfs::answerHere(const std::string& key, const std::string& path,
                                 const std::string& device, int mountId,
                                 const std::string& deviceType) {
  reap();
  const auto it = requests_.find(key);
  if (it != requests_.end() && it->second.pid > 0) {
    // A helper of an earlier survey still asks: its answer serves, as for any request.
    start(key, path, device, mountId, deviceType);
    return;
  }
  Request& request = requests_[key];
  request.answered = true;
  request.answer = answerOf(ask(path, device, mountId, deviceType));
}

std::optional<VolumeAnswer> DeadlineStatvfs::collect(const std::string& key) {
  auto it = requests_.find(key);
  if (it == requests_.end()) return std::nullopt;
  Request& request = it->second;
  if (request.answered) return request.answer;
  request.answered = true;
  if (request.fd < 0) return std::nullopt;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        request.due - std::chrono::steady_clock::now());
    pollfd p{request.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      // Past the deadline: the child keeps its place (no second request for this key) and is
      // told to die; if the system lets it, a later start() finds it ended and asks anew.
      ::kill(request.pid, SIGKILL);
      return std::nullopt;
    }
    break;
  }
  Message message{};
  const std::size_t got = readAll(request.fd, &message, sizeof message);
  finish(request);
  if (got != sizeof message) return std::nullopt;
  request.answer = answerOf(message);
  return request.answer;
}

}  // namespace volsum::machine
