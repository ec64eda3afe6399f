#pragma once
// The file a fuzz target hands its input to when the code under test reads a path.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace volsum::fuzzing {

/// Writes bytes over the process's one scratch file, /tmp/<prefix>.XXXXXX (made on the first
/// call), and returns its path; "" when it cannot be written.
inline std::string writeScratchFile(const char* prefix, std::string_view bytes) {
  static const std::string path = [prefix] {
    std::string name = std::string("/tmp/") + prefix + ".XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    return name;
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return {};
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace volsum::fuzzing
