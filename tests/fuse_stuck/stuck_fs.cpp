// A FUSE file system whose statfs never answers: the request is taken from the kernel and no
// reply is ever sent, so the caller waits in the kernel where no signal, not even SIGKILL,
// reaches it. Used by the machine model's tests of the allocation deadline.
//
//   fuse_stuck MOUNTPOINT   (runs in the foreground, single-threaded, until it is killed)

#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuse_operations ops{};
  ops.getattr = stuckGetattr;
  ops.statfs = stuckStatfs;
  // A server-like source makes the model treat the volume as a network one.
  char name[] = "fuse_stuck";
  char foreground[] = "-f";
  char single[] = "-s";
  char options[] = "-o";
  char values[] = "fsname=127.0.0.1:/stuck,subtype=volsumstuck";
  char* args[] = {name, foreground, single, options, values, argv[1], nullptr};
  return fuse_main(6, args, &ops, nullptr);
}
