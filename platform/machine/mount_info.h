#pragma once
// The kernel's mount table in mountinfo format (/proc/self/mountinfo), read by the program
// itself: a shared mount library costs more at start than the whole read.

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/host_volumes.h"

namespace volsum::machine {

/// The entries of mountinfo text, in its order: "id parent major:minor root target options
/// [optional fields] - fstype source superoptions", with \ooo octal escapes undone in root,
/// target, fstype and source (an escaped byte 0 ends the field). The source may be empty: the
/// kernel writes nothing between two spaces for it. Lines that do not have that shape are
/// skipped, as libmount skips them. Bound files are not looked for (see readMountTable).
std::vector<MountEntry> parseMountInfo(std::string_view text);

/// True for the file-system types counted as network file systems (nfs*, 9p*, cifs, smb3, ...).
bool isNetworkType(std::string_view fstype);
/// True for pseudo and in-memory file-system types (proc, sysfs, tmpfs, overlay, fuse, ...).
bool isPseudoType(std::string_view fstype);

/// The whole of a file such as /proc/self/mountinfo, in a buffer of its own: never
/// zero-filled, and as large at once as twice the last file read (a proc file tells no size).
class FileText {
 public:
  FileText() = default;
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText();
  /// Reads the whole file; false when it cannot be (the text is then empty).
  bool read(const std::string& path);
  /// The same from a file already open, from its start (the kernel's tables are made anew
  /// for each read from the start, so a table held open reads as one opened now).
  bool readOpen(int fd);
  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

/// The whole of a file such as /proc/self/mountinfo, read in one go; false when it cannot be.
bool readWholeFile(const std::string& path, std::string& text);

}  // namespace volsum::machine
