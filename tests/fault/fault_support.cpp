#include "tests/fault/fault_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace volsum::testing {
namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

/// Length of the valid UTF-8 sequence at text[i], 0 when the bytes there are not one.
std::size_t utf8Length(const std::string& text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    cp = b & 0x1Fu;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    cp = b & 0x0Fu;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    cp = b & 0x07u;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

/// The code point of a valid sequence.
std::uint32_t codePoint(const std::string& text, std::size_t i, std::size_t n) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (n == 1) return b;
  std::uint32_t cp = b & (0xFFu >> (n + 1));
  for (std::size_t k = 1; k < n; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
  return cp;
}

bool isControl(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::string unescapeMountinfo(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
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
    fields >> id >> parent >> device >> root >> point;
    if (unescapeMountinfo(point) == target) found.push_back(device);
  }
  return found;
}

CommandResult runCommandLine(const std::vector<std::string>& argv, int timeoutMs) {
  return runArgv(argv, {}, std::chrono::milliseconds(timeoutMs));
}

}  // namespace

std::string terminalHazard(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8Length(text, i);
    if (n == 0) return visible(text.substr(i, 1)) + " (not UTF-8) at " + std::to_string(i);
    const std::uint32_t cp = codePoint(text, i, n);
    if (cp != '\n' && isControl(cp)) {
      return visible(text.substr(i, n)) + " (control) at " + std::to_string(i);
    }
    i += n;
  }
  return "";
}

std::string shownAs(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t n = utf8Length(raw, i);
    if (n == 0) {
      out.push_back('?');
      ++i;
      continue;
    }
    if (isControl(codePoint(raw, i, n))) {
      out.push_back('?');
    } else {
      out.append(raw, i, n);
    }
    i += n;
  }
  return out;
}

std::string visible(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Scratch::Scratch() {
  // Helpers that the programs leave behind when they exit come back to us and are reaped.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  char pattern[] = "/tmp/volsum-fault-XXXXXX";
  if (mkdtemp(pattern) != nullptr) dir_ = pattern;
}

Scratch::~Scratch() {
  for (const auto& [pid, device] : daemons_) {
    // Our own connection only: the one whose device is the mount we made.
    const std::size_t colon = device.find(':');
    if (colon != std::string::npos) {
      std::ofstream("/sys/fs/fuse/connections/" + device.substr(colon + 1) + "/abort") << "1";
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) {
    runCommandLine({"/bin/umount", "-l", *it}, 10000);
  }
  if (!dir_.empty()) runCommandLine({"/bin/rm", "-rf", "--one-file-system", dir_}, 10000);
  for (int i = 0; i < 40 && waitpid(-1, nullptr, WNOHANG) > 0; ++i) {
  }
}

std::string Scratch::makeDir(const std::string& name) {
  const std::string path = dir_ + "/" + name;
  ::mkdir(path.c_str(), 0755);
  return path;
}

bool Scratch::mountExt4(const std::string& label, const std::string& target, std::string& why) {
  if (access("/dev/loop-control", R_OK | W_OK) != 0) {
    why = "no loop devices here";
    return false;
  }
  static int count = 0;
  const std::string image = dir_ + "/image" + std::to_string(++count) + ".img";
  if (runCommandLine({"/usr/bin/truncate", "-s", "16M", image}, 10000).exitCode != 0) {
    why = "cannot make " + image;
    return false;
  }
  const CommandResult made =
      runCommandLine({"/sbin/mkfs.ext4", "-q", "-F", "-L", label, image}, 30000);
  if (made.exitCode != 0) {
    why = "mkfs.ext4 refused label " + visible(label) + ": " + made.err;
    return false;
  }
  return mount({"-o", "loop", image}, target, why);
}

bool Scratch::mount(const std::vector<std::string>& args, const std::string& target,
                    std::string& why) {
  std::vector<std::string> argv = {"/bin/mount"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(target);
  const CommandResult done = runCommandLine(argv, 20000);
  if (done.exitCode != 0) {
    why = "mount " + visible(target) + ": " + done.out + done.err;
    return false;
  }
  mounted_.push_back(target);
  return true;
}

bool Scratch::unmount(const std::string& target) {
  const bool ok = runCommandLine({"/bin/umount", target}, 10000).exitCode == 0;
  if (ok) {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) {
      if (*it == target) {
        mounted_.erase(std::next(it).base());
        break;
      }
    }
  }
  return ok;
}

bool Scratch::startAnswers(const std::string& target, const std::vector<std::string>& options,
                           std::string& why) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    why = "no /dev/fuse here";
    return false;
  }
  if (access(VOLSUM_FUSE_ANSWERS, X_OK) != 0) {
    why = "the FUSE test file system fuse_answers was not built";
    return false;
  }
  const std::size_t before = devicesAt(target).size();
  std::vector<std::string> args = {VOLSUM_FUSE_ANSWERS, target};
  args.insert(args.end(), options.begin(), options.end());
  auto argp = pointers(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    why = "cannot start fuse_answers";
    return false;
  }
  daemons_.emplace_back(pid, std::string());
  for (int i = 0; i < 200; ++i) {
    const std::vector<std::string> devices = devicesAt(target);
    if (devices.size() > before) {
      daemons_.back().second = devices.back();
      mounted_.push_back(target);
      return true;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      daemons_.pop_back();
      why = "fuse_answers ended without mounting " + visible(target);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  mounted_.push_back(target);  // it may yet mount: unmounted at the end all the same
  std::ifstream table("/proc/self/mountinfo");
  std::stringstream all;
  all << table.rdbuf();
  why = "fuse_answers did not mount " + visible(target) + " in time; before " +
        std::to_string(before) + " now " + std::to_string(devicesAt(target).size()) + "\n" +
        all.str();
  return false;
}

}  // namespace volsum::testing
