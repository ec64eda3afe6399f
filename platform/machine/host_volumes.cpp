#include "platform/machine/host_volumes.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include "platform/machine/mount_info.h"

namespace volsum::machine {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

/// File systems that live on a block device but are images or helpers, not volumes.
constexpr std::array<std::string_view, 4> kImageTypes = {"squashfs", "erofs", "cramfs", "romfs"};

/// FUSE subtypes that reach a server.
constexpr std::array<std::string_view, 10> kFuseNetworkTypes = {
    "sshfs",    "rclone", "s3fs",      "gcsfuse", "curlftpfs",
    "smbnetfs", "davfs",  "glusterfs", "cephfs",  "afpfs"};

/// A source that names a remote resource: //server/share, or host:path.
bool looksRemote(std::string_view source) {
  if (startsWith(source, "//")) return true;
  const std::size_t colon = source.find(':');
  return colon != std::string_view::npos && colon > 0 && source[0] != '/';
}

bool isFuseType(const std::string& fstype) {
  return fstype == "fuse" || fstype == "fuseblk" || startsWith(fstype, "fuse.");
}

/// File systems whose source names a pool of their own rather than a device (tank/home).
constexpr std::array<std::string_view, 1> kPoolTypes = {"zfs"};

}  // namespace

bool namesDevice(const MountEntry& mount) {
  // A block device's own number is proof enough; btrfs, ZFS, bcachefs and FUSE show an
  // anonymous one (major 0) for volumes on real devices, so the source decides for those.
  if (mount.major != 0) return true;
  if (isDeviceSource(mount.source)) return true;
  for (const std::string_view pool : kPoolTypes) {
    if (mount.fstype == pool) return true;
  }
  return false;
}

bool isDeviceSource(const std::string& source) {
  return startsWith(source, "/dev/") && source != "/dev/fuse";
}

namespace {

/// Finds local mounts made on a file. Only mount points on local block-device mounts are
/// looked at, and none below a network or FUSE mount: reaching those could hang. A mount of a
/// file system's root is a directory whatever it is mounted on, so only mounts of a part of one
/// (bind mounts) are looked at: a thousand binds of a volume's root cost no look at all.
void markFileTargets(std::vector<MountEntry>& mounts) {
  std::vector<std::string> risky;
  for (const MountEntry& m : mounts) {
    if (m.network || isFuseType(m.fstype)) risky.push_back(m.target == "/" ? "/" : m.target + "/");
  }
  for (MountEntry& m : mounts) {
    if (m.pseudo || !namesDevice(m) || m.network || isFuseType(m.fstype)) continue;
    bool below = false;
    for (const std::string& prefix : risky) {
      if (startsWith(m.target, prefix)) below = true;
    }
    m.belowRemote = below;
    if (below || m.root == "/") continue;
    struct stat st {};
    m.fileTarget = ::stat(m.target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }
}

}  // namespace

bool isFuse(const std::string& fstype) { return isFuseType(fstype); }

VolumeKind volumeKind(const MountEntry& mount) {
  const std::string& type = mount.fstype;
  if (mount.fileTarget) return VolumeKind::None;
  if (type == "iso9660" || type == "udf") return VolumeKind::Optical;
  if (type == "autofs") return VolumeKind::None;
  if (mount.network) return VolumeKind::Network;
  if (startsWith(type, "fuse.")) {
    const std::string_view subtype = std::string_view(type).substr(5);
    for (const std::string_view net : kFuseNetworkTypes) {
      if (subtype == net) return VolumeKind::Network;
    }
    if (looksRemote(mount.source)) return VolumeKind::Network;
  }
  if (type == "fuse" && looksRemote(mount.source)) return VolumeKind::Network;
  if (mount.pseudo) return VolumeKind::None;
  for (const std::string_view image : kImageTypes) {
    if (type == image) return VolumeKind::None;
  }
  // What remains is a volume when it lives on a device: the pseudo and memory file systems
  // are out already, and a source such as "none" or a program's name names no device.
  return namesDevice(mount) ? VolumeKind::Local : VolumeKind::None;
}

std::vector<std::size_t> mountPointOrder(const MountList& mounts) {
  // Each point's first sixteen bytes as two numbers that order as the bytes do (zeros after
  // a shorter one: equal numbers leave the order to the whole texts), so that most
  // comparisons of points that differ early never reach the texts.
  struct Point {
    std::uint64_t head[2];
    std::string_view target;
    std::uint32_t other;  ///< 1: not "/"
    std::size_t index;
  };
  const auto bigEndian = [](std::string_view text, std::size_t from) {
    std::uint64_t n = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
      n = (n << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    }
    return n;
  };
  std::vector<Point> points(mounts.size());
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    const std::string_view target = mounts[i].target;
    points[i] = Point{{bigEndian(target, 0), bigEndian(target, 8)}, target, target != "/", i};
  }
  std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    if (a.other != b.other) return a.other < b.other;
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    const int order = a.target.compare(b.target);
    return order != 0 ? order < 0 : a.index < b.index;
  });
  std::vector<std::size_t> order(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) order[k] = points[k].index;
  return order;
}

std::vector<LetterChoice> chooseLetters(const MountList& mounts) {
  return chooseLetters(mounts, mountPointOrder(mounts));
}

std::vector<LetterChoice> chooseLetters(const MountList& mounts,
                                        const std::vector<std::size_t>& order) {
  // "/" first, then by mount point: "/" sorts before any other absolute path anyway, and a
  // relative or empty one (never in a real table) is placed after it by its flag. Of the
  // mounts of one point the last mounted is the visible one: the last of its run here. One
  // sort of indices serves both, the mounts are not moved.
  struct Point {
    std::string_view target;
    std::size_t index;
  };
  std::vector<Point> byPoint(mounts.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    byPoint[k] = Point{mounts[order[k]].target, order[k]};
  }
  std::vector<bool> shown(mounts.size());
  for (std::size_t k = 0; k < byPoint.size(); ++k) {
    if (k + 1 == byPoint.size() || byPoint[k + 1].target != byPoint[k].target) {
      shown[byPoint[k].index] = true;
    }
  }

  // One device, one volume: a bind mount or a second mount of the same file system (the same
  // superblock, whatever directory of it is mounted) would count its space twice. The volume
  // is "/" for the root's device, else the earliest mount of the whole file system (root
  // directory "/"), else the earliest mount of the device. The candidates are sorted by
  // device, then in table order, and each device's run is taken as the table gives it.
  struct Candidate {
    std::uint64_t device;
    std::size_t index;
    VolumeKind kind;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(mounts.size());
  for (std::size_t index = 0; index < mounts.size(); ++index) {
    if (!shown[index]) continue;
    const MountEntry& mount = mounts[index];
    VolumeKind kind = volumeKind(mount);
    if (mount.target == "/" && kind == VolumeKind::None) kind = VolumeKind::Local;
    if (kind == VolumeKind::None) continue;
    const std::uint64_t device = (std::uint64_t{mount.major} << 32) | mount.minor;
    candidates.push_back(Candidate{device, index, kind});
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.device != b.device ? a.device < b.device : a.index < b.index;
  });
  auto better = [](const MountEntry& candidate, const MountEntry& current) {
    if (current.target == "/") return false;
    if (candidate.target == "/") return true;
    return candidate.root == "/" && current.root != "/";
  };
  constexpr VolumeKind kNotChosen = VolumeKind::None;
  std::vector<VolumeKind> chosen(mounts.size(), kNotChosen);
  for (std::size_t k = 0; k < candidates.size();) {
    std::size_t best = k;
    std::size_t next = k + 1;
    for (; next < candidates.size() && candidates[next].device == candidates[k].device; ++next) {
      if (better(mounts[candidates[next].index], mounts[candidates[best].index])) best = next;
    }
    chosen[candidates[best].index] = candidates[best].kind;
    k = next;
  }

  std::vector<LetterChoice> choices;
  char letter = 'C';
  for (const Point& point : byPoint) {
    const std::size_t index = point.index;
    if (chosen[index] == kNotChosen) continue;
    choices.push_back(LetterChoice{index, chosen[index], letter <= 'Z' ? letter++ : '\0'});
  }
  return choices;
}

std::vector<HostVolume> assignLetters(const std::vector<MountEntry>& mounts) {
  const std::vector<LetterChoice> choices = chooseLetters(mounts);
  std::vector<HostVolume> volumes;
  volumes.reserve(choices.size());
  for (const LetterChoice& choice : choices) {
    volumes.push_back(HostVolume{mounts[choice.index], choice.kind, choice.letter});
  }
  return volumes;
}

std::string typeOfMagic(std::int64_t magic) {
  struct Known {
    std::int64_t magic;
    const char* type;
  };
  // ext2, ext3 and ext4 share one number; the newest is the likely one.
  static constexpr std::array<Known, 20> kKnown = {{
      {0xEF53, "ext4"},         {0x58465342, "xfs"},   {0x9123683E, "btrfs"},
      {0xF2F52010, "f2fs"},     {0x2FC12FC1, "zfs"},   {0x4D44, "vfat"},
      {0x2011BAB0, "exfat"},    {0x5346544E, "ntfs"},  {0x7366746E, "ntfs3"},
      {0x9660, "iso9660"},      {0x15013346, "udf"},   {0x6969, "nfs"},
      {0xFF534D42, "cifs"},     {0xFE534D42, "smb3"},  {0x65735546, "fuse"},
      {0x01021994, "tmpfs"},    {0x858458F6, "ramfs"}, {0x794C7630, "overlay"},
      {0x73717368, "squashfs"}, {0x3153464A, "jfs"},
  }};
  for (const Known& known : kKnown) {
    if (known.magic == magic) return known.type;
  }
  return "unknown";
}

void addMissingRoot(std::vector<MountEntry>& mounts, std::uint32_t rootMajor,
                    std::uint32_t rootMinor, std::int64_t magic) {
  for (const MountEntry& m : mounts) {
    if (m.target == "/") return;
  }
  MountEntry root;
  const auto same = std::find_if(mounts.begin(), mounts.end(), [&](const MountEntry& m) {
    return m.major == rootMajor && m.minor == rootMinor;
  });
  if (same != mounts.end()) {
    root = *same;
  } else {
    root.fstype = typeOfMagic(magic);
    root.network = isNetworkType(root.fstype);
    root.pseudo = isPseudoType(root.fstype);
    root.major = rootMajor;
    root.minor = rootMinor;
  }
  // The mount seen inside is not necessarily the one that holds "/": no mount check. (One
  // character assigned as such: GCC 12 at -O3 warns falsely of an overlapping copy for "/".)
  root.target.assign(1, '/');
  root.root.assign(1, '/');
  root.mountId = -1;
  root.fileTarget = false;
  root.belowRemote = false;
  mounts.insert(mounts.begin(), std::move(root));
}

namespace {

std::vector<MountEntry> mountsOf(const FileText& text) {
  std::vector<MountEntry> mounts = parseMountInfo(text.view());
  markFileTargets(mounts);
  return mounts;
}

}  // namespace

std::vector<MountEntry> readMountTable(const std::string& path) {
  FileText text;
  if (!text.read(path)) return {};
  return mountsOf(text);
}

std::vector<MountEntry> readOpenMountTable(int fd) {
  FileText text;
  if (!text.readOpen(fd)) return {};
  return mountsOf(text);
}

}  // namespace volsum::machine
