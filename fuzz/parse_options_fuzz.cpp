// parseOptions over random argument vectors (NUL-separated arguments).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"volsumd"};
  // Input bytes go to args.back(), so this empty argument keeps them out of the program name;
  // empty input therefore still passes one empty argument.
  args.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  // Pointers are taken only once args is complete, since its growth could move the strings. The
  // closing null is not counted in argc.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::FILE* sink = std::freopen("/dev/null", "w", stdout);
  (void)sink;
  volsum::testing::FreshSurvey fresh;
  DiskSurvey& s = fresh.survey();
  const int result = s.parseOptions(static_cast<int>(args.size()), argv.data());
  if (result != 0 && result != 1) std::abort();
  if (s.unitMode != 0 && s.unitMode != 'K' && s.unitMode != 'M') std::abort();
  if (s.allDrives != 0 && s.allDrives != 'A') std::abort();
  if (s.singleList != 0 && s.singleList != 'S') std::abort();
  // Option A must bring S with it, whatever the order of the arguments.
  if (s.allDrives == 'A' && s.singleList != 'S') std::abort();
  if (s.plainOutput > 1) std::abort();
  return 0;
}
