#pragma once
// Scratch space for tests that mount, in a private mount namespace: a directory, loop-mounted
// ext4 volumes, other mounts and FUSE daemons, all undone in reverse when it goes.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace volsum::testing {

/// Whether a loop device can be attached here (they may exist and still not be attachable, as
/// in a confined container): tries one over a small image in scratchDir. "" when it can, else
/// the reason.
std::string loopDevicesUnusable(const std::string& scratchDir);

/// An ext4 volume to make: its label (any bytes mkfs.ext4 takes), UUID ("" a random one) and
/// image size as truncate(1) reads it.
struct Ext4Volume {
  std::string label;
  std::string uuid{};
  std::string size = "16M";
};

/// A scratch directory /tmp/<prefix>-XXXXXX with the mounts and FUSE daemons of one test. The
/// destructor ends the daemons (their connections aborted first), unmounts what is left in
/// reverse order, removes the directory and reaps the helpers left behind by programs run.
class ScratchMounts {
 public:
  /// Makes the directory (dir() is "" when it cannot) and makes this process the reaper of
  /// the orphans of the programs it runs.
  explicit ScratchMounts(const std::string& prefix);
  ~ScratchMounts();
  ScratchMounts(const ScratchMounts&) = delete;
  ScratchMounts& operator=(const ScratchMounts&) = delete;

  const std::string& dir() const { return dir_; }
  /// Makes dir()/name (any bytes but NUL; '/' for a nested one whose parent exists); its path.
  std::string makeDir(const std::string& name);
  /// Makes the volume in an image of its own and loop-mounts it at target. False on failure
  /// (why).
  bool mountExt4(const Ext4Volume& volume, const std::string& target, std::string& why);
  /// mount(8) with these arguments and target; remembered for unmounting. False on failure
  /// (why).
  bool mount(const std::vector<std::string>& args, const std::string& target, std::string& why);
  /// Unmounts target now (it is no longer undone at the end).
  bool unmount(const std::string& target);
  /// Starts the FUSE daemon `program target options...` and waits until a new mount at target
  /// is listed. False (why) when FUSE or the program is missing, it ends, or it does not mount.
  bool startFuse(const std::string& program, const std::string& target,
                 const std::vector<std::string>& options, std::string& why);

 private:
  std::string dir_;
  std::vector<std::string> mounted_;
  std::vector<std::pair<pid_t, std::string>> daemons_;  ///< pid, "major:minor" of its mount
  int images_ = 0;
};

}  // namespace volsum::testing
