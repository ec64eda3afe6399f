#include "platform/machine/mount_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace volsum::machine {
namespace {

/// Pseudo types take precedence: a type in both lists (nfsd) is pseudo only.
constexpr std::array<std::string_view, 56> kPseudoTypes = {"anon_inodefs",
                                                           "apparmorfs",
                                                           "autofs",
                                                           "bdev",
                                                           "binder",
                                                           "binfmt_misc",
                                                           "bpf",
                                                           "cgroup",
                                                           "cgroup2",
                                                           "configfs",
                                                           "cpuset",
                                                           "debugfs",
                                                           "devfs",
                                                           "devpts",
                                                           "devtmpfs",
                                                           "dlmfs",
                                                           "dmabuf",
                                                           "drm",
                                                           "efivarfs",
                                                           "fuse",
                                                           "fuse.archivemount",
                                                           "fuse.avfsd",
                                                           "fuse.dumpfs",
                                                           "fuse.encfs",
                                                           "fuse.gvfs-fuse-daemon",
                                                           "fuse.gvfsd-fuse",
                                                           "fuse.lxcfs",
                                                           "fuse.rofiles-fuse",
                                                           "fuse.vmware-vmblock",
                                                           "fuse.xwmfs",
                                                           "fusectl",
                                                           "hugetlbfs",
                                                           "ipathfs",
                                                           "mqueue",
                                                           "nfsd",
                                                           "none",
                                                           "nsfs",
                                                           "overlay",
                                                           "pipefs",
                                                           "proc",
                                                           "pstore",
                                                           "ramfs",
                                                           "resctrl",
                                                           "rootfs",
                                                           "rpc_pipefs",
                                                           "securityfs",
                                                           "selinuxfs",
                                                           "smackfs",
                                                           "sockfs",
                                                           "spufs",
                                                           "sysfs",
                                                           "tmpfs",
                                                           "tracefs",
                                                           "vboxsf",
                                                           "virtiofs",
                                                           "xenfs"};

constexpr std::array<std::string_view, 8> kNetworkTypes = {
    "cifs", "smb3", "smbfs", "afs", "ncpfs", "glusterfs", "fuse.curlftpfs", "fuse.sshfs"};

template <typename List>
bool listed(const List& list, std::string_view type) {
  return std::find(list.begin(), list.end(), type) != list.end();
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

/// Undoes the kernel's escapes: a backslash and three octal digits stand for one byte.
std::string unescape(std::string_view field) {
  // Most fields hold no escape at all: copied at once.
  if (field.find('\\') == std::string_view::npos) return std::string(field);
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // A byte 0 (\000, or \400 taken modulo 256) ends the text, as it would a C string.
      if ((value & 0xFF) == 0) break;
      out.push_back(static_cast<char>(static_cast<unsigned char>(value & 0xFF)));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

/// The fields of a line one after the other, at runs of blanks (spaces and tabs); the kernel
/// escapes both inside fields.
class Fields {
 public:
  // The kernel writes one space between fields; a line without a tab is split at spaces alone,
  // with the C library's fast search.
  explicit Fields(std::string_view line)
      : line_(line), tabs_(line.find('\t') != std::string_view::npos) {}
  /// The next field; empty at the end of the line.
  std::string_view next() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t')) ++at_;
    const std::size_t start = at_;
    if (tabs_) {
      while (at_ < line_.size() && line_[at_] != ' ' && line_[at_] != '\t') ++at_;
    } else {
      at_ = std::min(line_.find(' ', at_), line_.size());
    }
    return line_.substr(start, at_ - start);
  }
  /// True when the byte just before field (a view into the line) is a space.
  bool spaceBefore(std::string_view field) const {
    const std::size_t start = static_cast<std::size_t>(field.data() - line_.data());
    return start > 0 && line_[start - 1] == ' ';
  }
  /// True when the line goes on with n spaces (not tabs) right after the last field.
  bool spacesAfter(std::size_t n) const {
    if (at_ + n > line_.size()) return false;
    for (std::size_t i = at_; i < at_ + n; ++i) {
      if (line_[i] != ' ') return false;
    }
    return true;
  }

 private:
  std::string_view line_;
  bool tabs_;
  std::size_t at_ = 0;
};

template <typename Number>
bool number(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

/// The last type's classes: a long table mostly repeats a few types (a thousand binds of one
/// volume are one type a thousand times).
struct TypeClasses {
  std::string type;
  bool pseudo = false;
  bool network = false;
};

bool parseLine(std::string_view line, MountEntry& entry, TypeClasses& last) {
  // id parent major:minor root target options, then optional fields up to " - ", then the type,
  // the source and the super options. Only the fields used are looked at, one after the other.
  // Runs of blanks part the fields, except where the kernel's own spaces mark something: the
  // separator is a "-" with a space on each side, and an empty source is nothing between two
  // spaces ("- tmpfs  rw").
  Fields fields(line);
  const std::string_view idText = fields.next();
  const std::string_view parentText = fields.next();
  const std::string_view device = fields.next();
  const std::string_view root = fields.next();
  const std::string_view target = fields.next();
  if (fields.next().empty()) return false;  // the mount options
  for (;;) {
    const std::string_view field = fields.next();
    if (field.empty()) return false;
    if (field == "-" && fields.spaceBefore(field) && fields.spacesAfter(1)) break;
  }
  const std::string_view type = fields.next();
  if (type.empty()) return false;
  std::string_view source;
  if (!fields.spacesAfter(2)) {
    source = fields.next();
    if (source.empty()) return false;
  }
  // The super options must be there, although nothing here reads them.
  if (fields.next().empty()) return false;
  int id = 0;
  int parent = 0;
  if (!number(idText, id) || !number(parentText, parent)) return false;
  const std::size_t colon = device.find(':');
  if (colon == std::string_view::npos) return false;
  if (!number(device.substr(0, colon), entry.major) ||
      !number(device.substr(colon + 1), entry.minor)) {
    return false;
  }
  entry.mountId = id;
  entry.root = unescape(root);
  entry.target = unescape(target);
  entry.fstype = unescape(type);
  entry.source = unescape(source);
  if (entry.fstype != last.type) {
    last.type = entry.fstype;
    last.pseudo = isPseudoType(entry.fstype);
    last.network = !last.pseudo && isNetworkType(entry.fstype);
  }
  entry.pseudo = last.pseudo;
  entry.network = last.network;
  return true;
}

}  // namespace

bool isNetworkType(std::string_view fstype) {
  return fstype.substr(0, 3) == "nfs" || fstype.substr(0, 2) == "9p" ||
         listed(kNetworkTypes, fstype);
}

bool isPseudoType(std::string_view fstype) { return listed(kPseudoTypes, fstype); }

std::vector<MountEntry> parseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  // One entry a line: growing the vector line by line would move every entry again and again.
  std::size_t lines = 1;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    ++lines;
  }
  mounts.reserve(lines);
  TypeClasses last;
  last.pseudo = isPseudoType(last.type);
  last.network = !last.pseudo && isNetworkType(last.type);
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    MountEntry entry;
    if (parseLine(text.substr(0, end), entry, last)) mounts.push_back(std::move(entry));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return mounts;
}

FileText::~FileText() { std::free(data_); }

bool FileText::read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    return false;
  }
  const bool ok = readOpen(fd);
  ::close(fd);
  return ok;
}

bool FileText::readOpen(int fd) {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  // A proc file has no size to ask for: read until the end, the buffer room for twice the last
  // file read here, doubled if full. It starts below the size the C library maps on its own
  // (a mapping costs more to make and drop than the read itself on a usual machine); a
  // thousand mounts' table grows it three times.
  static std::size_t lastSize = 0;
  std::size_t capacity = std::max<std::size_t>(32 * 1024, 2 * lastSize);
  auto* data = static_cast<char*>(std::malloc(capacity));
  std::size_t used = 0;
  bool ok = data != nullptr;
  while (ok) {
    if (used == capacity) {
      auto* larger = static_cast<char*>(std::realloc(data, 2 * capacity));
      if (larger == nullptr) {
        ok = false;
        break;
      }
      data = larger;
      capacity *= 2;
    }
    const ssize_t n = ::pread(fd, data + used, capacity - used, static_cast<off_t>(used));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (!ok) {
    std::free(data);
    return false;
  }
  data_ = data;
  size_ = used;
  lastSize = used;
  return true;
}

bool readWholeFile(const std::string& path, std::string& text) {
  FileText file;
  if (!file.read(path)) return false;
  text.assign(file.view());
  return true;
}

}  // namespace volsum::machine
