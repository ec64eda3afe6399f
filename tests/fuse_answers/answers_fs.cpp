// A FUSE file system whose statfs answers the figures given on its command line, and whose
// fsname (the mount source) and subtype are chosen there too. Used by the fault suite for
// volumes no disk at hand has: 0 blocks, more free than total, 20 PB, 8 EiB, odd names.
//
//   fuse_answers MOUNTPOINT [--blocks N] [--bavail N] [--bfree N] [--bsize N] [--frsize N]
//                           [--fsname TEXT] [--subtype TEXT]
//
// Numbers are unsigned 64-bit decimals. The fsname is passed to the kernel as it is (commas
// and backslashes are escaped for the option parser). It runs in the foreground until killed.

#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Answer {
  std::uint64_t blocks = 1000;
  std::uint64_t bavail = 500;
  std::uint64_t bfree = 0;  // 0: the same as bavail
  std::uint64_t bsize = 4096;
  std::uint64_t frsize = 4096;
};
Answer gAnswer;

int answersGetattr(const char* path, struct stat* st, struct fuse_file_info*) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  std::memset(st, 0, sizeof *st);
  st->st_mode = S_IFDIR | 0755;
  st->st_nlink = 2;
  return 0;
}

int answersStatfs(const char*, struct statvfs* st) {
  std::memset(st, 0, sizeof *st);
  st->f_bsize = gAnswer.bsize;
  st->f_frsize = gAnswer.frsize;
  st->f_blocks = gAnswer.blocks;
  st->f_bavail = gAnswer.bavail;
  st->f_bfree = gAnswer.bfree != 0 ? gAnswer.bfree : gAnswer.bavail;
  st->f_namemax = 255;
  return 0;
}

bool number(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') return false;
  value = v;
  return true;
}

/// Escapes the characters that the FUSE option parser treats specially.
std::string escapeOption(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ',' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

int usage() {
  std::fputs(
      "usage: fuse_answers MOUNTPOINT [--blocks N] [--bavail N] [--bfree N] [--bsize N] "
      "[--frsize N] [--fsname TEXT] [--subtype TEXT]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string mountPoint = argv[1];
  std::string fsname = "fuse_answers";
  std::string subtype = "answers";
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    bool ok = true;
    if (option == "--blocks") {
      ok = number(value, gAnswer.blocks);
    } else if (option == "--bavail") {
      ok = number(value, gAnswer.bavail);
    } else if (option == "--bfree") {
      ok = number(value, gAnswer.bfree);
    } else if (option == "--bsize") {
      ok = number(value, gAnswer.bsize);
    } else if (option == "--frsize") {
      ok = number(value, gAnswer.frsize);
    } else if (option == "--fsname") {
      fsname = value;
    } else if (option == "--subtype") {
      subtype = value;
    } else {
      ok = false;
    }
    if (!ok) return usage();
  }
  fuse_operations ops{};
  ops.getattr = answersGetattr;
  ops.statfs = answersStatfs;
  std::string options = "fsname=" + escapeOption(fsname) + ",subtype=" + escapeOption(subtype);
  std::vector<std::string> args = {"fuse_answers", "-f", "-s", "-o", options, mountPoint};
  std::vector<char*> raw;
  for (std::string& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  return fuse_main(static_cast<int>(args.size()), raw.data(), &ops, nullptr);
}
