/*
 * Copies each entry libmount parses from a mount table file into a MountEntry, in table order, and
 * returns an empty list when the table cannot be allocated or parsed.
 */
#include "platform/machine/libmount_reader.h"

#include <libmount.h>
#include <sys/sysmacros.h>

namespace volsum::machine {

std::vector<MountEntry> readMountTableWithLibmount(const std::string& path) {
  std::vector<MountEntry> mounts;
  libmnt_table* table = mnt_new_table();
  if (table == nullptr) return mounts;
  if (mnt_table_parse_file(table, path.c_str()) == 0) {
    libmnt_iter* iter = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (iter != nullptr && mnt_table_next_fs(table, iter, &fs) == 0) {
      MountEntry entry;
      // libmount gives null for a missing field, which std::string must not be built from. The
      // copy also lets the entry outlive the table, which owns the characters.
      auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
      entry.target = text(mnt_fs_get_target(fs));
      entry.source = text(mnt_fs_get_source(fs));
      entry.fstype = text(mnt_fs_get_fstype(fs));
      entry.root = text(mnt_fs_get_root(fs));
      const dev_t dev = mnt_fs_get_devno(fs);
      entry.major = major(dev);
      entry.minor = minor(dev);
      entry.network = mnt_fs_is_netfs(fs) == 1;
      entry.pseudo = mnt_fs_is_pseudofs(fs) == 1;
      entry.mountId = mnt_fs_get_id(fs);
      mounts.push_back(std::move(entry));
    }
    mnt_free_iter(iter);
  }
  mnt_unref_table(table);
  return mounts;
}

}  // namespace volsum::machine
