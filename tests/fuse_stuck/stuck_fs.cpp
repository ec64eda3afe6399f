// A FUSE file system whose statfs never answers. Used by the machine model's tests of the
// allocation deadline. FUSE_STUCK_OPTIONS replaces the mount options (fsname=…,subtype=…).
//
//   fuse_stuck MOUNTPOINT                  the request is taken from the kernel and no reply is
//                                          ever sent, interrupts are never read: the caller
//                                          waits where no signal, not even SIGKILL, reaches it
//   fuse_stuck MOUNTPOINT --interruptible  statfs waits until the kernel interrupts it (the
//                                          caller got a signal) and then fails with EINTR; the
//                                          file system goes on answering after any number of
//                                          interrupts
//
// It runs in the foreground until it is killed.

#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int stuckGetattr(const char* path, struct stat* st, struct fuse_file_info*) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  std::memset(st, 0, sizeof *st);
  st->st_mode = S_IFDIR | 0755;
  st->st_nlink = 2;
  return 0;
}

int stuckStatfs(const char*, struct statvfs*) {
  // Never reply. The loop is single-threaded, so later requests are not even read.
  for (;;) pause();
}

void* interruptibleInit(struct fuse_conn_info*, struct fuse_config* config) {
  config->intr = 1;  // an interrupt from the kernel reaches the waiting operation
  return nullptr;
}

void wakeOnly(int) {}

/// The library tells the thread that runs an interrupted operation with SIGUSR1, but with
/// interrupts turned on from the init callback it installs no handler for that signal: without
/// this one, the first interrupt ends the whole daemon. No SA_RESTART, so that the waiting
/// thread's sleep is cut short.
bool catchInterruptSignal() {
  struct sigaction action {};
  action.sa_handler = wakeOnly;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGUSR1, &action, nullptr) == 0;
}

int interruptibleStatfs(const char*, struct statvfs*) {
  while (fuse_interrupted() == 0) usleep(10000);
  return -EINTR;
}

}  // namespace

int main(int argc, char** argv) {
  const bool interruptible = argc == 3 && std::strcmp(argv[2], "--interruptible") == 0;
  if (argc != 2 && !interruptible) return 2;
  fuse_operations ops{};
  ops.getattr = stuckGetattr;
  ops.statfs = interruptible ? interruptibleStatfs : stuckStatfs;
  if (interruptible) {
    ops.init = interruptibleInit;
    if (!catchInterruptSignal()) return 1;
  }
  // A server-like source makes the model treat the volume as a network one.
  char name[] = "fuse_stuck";
  char foreground[] = "-f";
  char single[] = "-s";
  char options[] = "-o";
  char stuckValues[] = "fsname=127.0.0.1:/stuck,subtype=volsumstuck";
  // FUSE_STUCK_OPTIONS replaces the mount options, e.g. "fsname=user@host:/export,subtype=sshfs".
  std::string chosen;
  if (const char* env = std::getenv("FUSE_STUCK_OPTIONS"); env != nullptr && *env != '\0') {
    chosen = env;
  }
  char interruptValues[] = "fsname=127.0.0.1:/stuck,subtype=volsumstuck";
  if (interruptible) {
    // Multi-threaded, so that the interrupt is read while statfs waits.
    char* args[] = {name, foreground, options, interruptValues, argv[1], nullptr};
    return fuse_main(5, args, &ops, nullptr);
  }
  char* values = chosen.empty() ? stuckValues : chosen.data();
  char* args[] = {name, foreground, single, options, values, argv[1], nullptr};
  return fuse_main(6, args, &ops, nullptr);
}
