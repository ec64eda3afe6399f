// The least a free-space lister can do: read the mount table and ask statvfs of every mount.
#include <mntent.h>
#include <sys/statvfs.h>

#include <cstdio>

int main() {
  std::FILE* table = setmntent("/proc/self/mounts", "r");
  if (table == nullptr) return 1;
  unsigned long long sum = 0;
  while (const mntent* m = getmntent(table)) {
    struct statvfs st {};
    if (statvfs(m->mnt_dir, &st) == 0) sum += st.f_blocks;
  }
  endmntent(table);
  std::printf("%llu\n", sum);
  return 0;
}
