/*
 * Builds real mounts for a test by running the system's own tools and keeps a record of what has
 * to be undone. Successful mounts go on one list in order, and FUSE daemons on another with the
 * device number of their mount. The mount table in /proc shows when a daemon has mounted. The
 * destructor works through the daemons first, then the mounts, then the directory, because an
 * unmount or a removal could hang on a daemon that does not answer.
 */
#include "tests/support/scratch_mounts.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/support/command.h"

namespace volsum::testing {
namespace {

// The limit for the quick tools, so that a stuck one cannot hang the test.
constexpr std::chrono::milliseconds kShort{10000};

// The kernel writes a space, tab, line break or backslash in a mount point as a backslash and
// three octal digits; without decoding, such a target would not match its line.
std::string unescapeMountinfo(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three more characters must follow. In "\040" at i = 0 the test is 3 < 4; the digits give 32,
    // a space, and i moves on to the last of them.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

/// The "major:minor" of each mount at target in this namespace, the top one last.
std::vector<std::string> devicesAt(const std::string& target) {
  std::ifstream table("/proc/self/mountinfo");
  std::vector<std::string> found;
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    // The first five fields are enough. Splitting at blanks works because blanks inside a field
    // are escaped.
    fields >> id >> parent >> device >> root >> point;
    if (unescapeMountinfo(point) == target) found.push_back(device);
  }
  return found;
}

}  // namespace

std::string loopDevicesUnusable(const std::string& scratchDir) {
  // A real attach is tried on a sparse image, and the device is detached again so that the probe
  // leaves none in use.
  const std::string probe = scratchDir + "/probe.img";
  runArgv({"truncate", "-s", "1M", probe});
  const CommandResult loop =
      runArgv({"losetup", "--find", "--show", probe}, {}, std::chrono::milliseconds(20000));
  if (!loop.ok()) return "loop devices cannot be set up here: " + loop.out + loop.err;
  std::string device = loop.out;
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
  runArgv({"losetup", "-d", device}, {}, std::chrono::milliseconds(20000));
  return "";
}

ScratchMounts::ScratchMounts(const std::string& prefix) {
  // Helpers that the programs leave behind when they exit come back to us and are reaped.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern is the real path only after success.
  if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
}

ScratchMounts::~ScratchMounts() {
  for (auto it = daemons_.rbegin(); it != daemons_.rend(); ++it) {
    const auto& [pid, device] = *it;
    // Our own connection only: the one whose device is the mount we made. Requests stuck in
    // it then fail at once instead of waiting on a daemon that never answers.
    const std::size_t colon = device.find(':');
    if (colon != std::string::npos) {
      // The directory is named by the minor number: device "0:57" leads to connections/57/abort.
      // The device is empty when the mount was never seen, and then there is nothing to abort.
      std::ofstream("/sys/fs/fuse/connections/" + device.substr(colon + 1) + "/abort") << "1";
    }
    kill(pid, SIGKILL);
    // Waits without a limit, which relies on the kill and the abort above to let the daemon end.
    waitpid(pid, nullptr, 0);
  }
  for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) {
    // A lazy unmount detaches the target even while something still uses it. The targets of FUSE
    // daemons are on this list too.
    runArgv({"umount", "-l", *it}, {}, kShort);
  }
  // Should an unmount have failed, --one-file-system keeps rm from deleting inside the file system
  // still mounted there.
  if (!dir_.empty()) runArgv({"rm", "-rf", "--one-file-system", dir_}, {}, kShort);
  // With the daemons gone the helpers stuck on them get their error and end; reap ours.
  for (int i = 0; i < 40 && waitpid(-1, nullptr, WNOHANG) >= 0; ++i) {
    // Goes on while children are still running (0) or one was just reaped (its pid), and ends at
    // -1, when none are left. 40 rounds of 5 ms bound the wait to about 200 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string ScratchMounts::makeDir(const std::string& name) {
  const std::string path = dir_ + "/" + name;
  ::mkdir(path.c_str(), 0755);
  return path;
}

bool ScratchMounts::mountExt4(const Ext4Volume& volume, const std::string& target,
                              std::string& why) {
  if (access("/dev/loop-control", R_OK | W_OK) != 0) {
    why = "no loop devices here";
    return false;
  }
  // The counter goes up even if a later step fails, so an image name is not used twice.
  const std::string image = dir_ + "/image" + std::to_string(++images_) + ".img";
  if (!runArgv({"truncate", "-s", volume.size, image}, {}, kShort).ok()) {
    why = "cannot make " + image;
    return false;
  }
  // -F lets mkfs.ext4 go ahead on a plain file, with nobody there to answer a question.
  std::vector<std::string> mkfs = {"mkfs.ext4", "-q", "-F", "-L", volume.label};
  if (!volume.uuid.empty()) mkfs.insert(mkfs.end(), {"-U", volume.uuid});
  mkfs.push_back(image);
  const CommandResult made = runArgv(mkfs, {}, std::chrono::milliseconds(30000));
  if (!made.ok()) {
    why = "mkfs.ext4 refused label " + visible(volume.label) + ": " + made.describe();
    return false;
  }
  // With -o loop, mount attaches the loop device itself and unmounting releases it, so only the
  // target has to be remembered.
  return mount({"-o", "loop", image}, target, why);
}

bool ScratchMounts::mount(const std::vector<std::string>& args, const std::string& target,
                          std::string& why) {
  std::vector<std::string> argv = {"mount"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(target);
  const CommandResult done = runArgv(argv, {}, std::chrono::milliseconds(20000));
  if (!done.ok()) {
    why = "mount " + visible(target) + ": " + done.describe();
    return false;
  }
  // Recorded only after success, in mounting order; the destructor's reverse walk then takes a
  // mount on top before the one beneath it.
  mounted_.push_back(target);
  return true;
}

bool ScratchMounts::unmount(const std::string& target) {
  const bool ok = runArgv({"umount", target}, {}, kShort).ok();
  if (ok) {
    // Searched from the back, since umount takes the top mount. A target mounted twice loses one
    // entry and keeps the other.
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) {
      if (*it == target) {
        // base() of a reverse iterator points one past its element, so the next one's base() is
        // the element itself. The erase invalidates the iterators, hence the break.
        mounted_.erase(std::next(it).base());
        break;
      }
    }
  }
  return ok;
}

bool ScratchMounts::startFuse(const std::string& program, const std::string& target,
                              const std::vector<std::string>& options, std::string& why) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    why = "no /dev/fuse here";
    return false;
  }
  if (access(program.c_str(), X_OK) != 0) {
    why = "the FUSE test file system " + program + " was not built";
    return false;
  }
  // The target may be a mount point already. With one mount there before, only a second one shows
  // that the daemon has mounted.
  const std::size_t before = devicesAt(target).size();
  std::vector<std::string> argv = {program, target};
  argv.insert(argv.end(), options.begin(), options.end());
  const pid_t pid = startInBackground(argv);
  if (pid < 0) {
    why = "cannot start " + program;
    return false;
  }
  // Recorded before the wait, so the destructor ends the daemon even if its mount never shows up.
  // The program must stay in the foreground, as this pid is the one killed.
  daemons_.emplace_back(pid, std::string());
  // 200 rounds of 25 ms, about 5 s.
  for (int i = 0; i < 200; ++i) {
    const std::vector<std::string> devices = devicesAt(target);
    if (devices.size() > before) {
      daemons_.back().second = devices.back();
      mounted_.push_back(target);
      return true;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // waitpid has reaped it, so its pid may be given to another process and must not be killed
      // later.
      daemons_.pop_back();
      why = program + " ended without mounting " + visible(target);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  mounted_.push_back(target);  // it may yet mount: unmounted at the end all the same
  std::ifstream table("/proc/self/mountinfo");
  // Read whole for the message: a mount under an unexpected name can then be found in the failure
  // text.
  const std::string all((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
  why = program + " did not mount " + visible(target) + " in time; before " +
        std::to_string(before) + " now " + std::to_string(devicesAt(target).size()) + "\n" + all;
  return false;
}

}  // namespace volsum::testing
