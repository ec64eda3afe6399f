#pragma once
// Test support (tests only): a fresh application object over a freshly stored text table, so
// that each test decodes the table exactly once, as a program does at start-up.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/disk_survey.h"
#include "core/size_calculator.h"
#include "texts/program_texts.h"

namespace volsum::testing {

/// A wide unsigned integer, the independent reference for byte-count arithmetic in tests.
__extension__ typedef unsigned __int128 u128;

/// An independent rendering of a size cell: digits by repeated division of a wide integer,
/// commas every three, right-aligned in 13; "      Unknown" below one unit; thirteen '*' for
/// more than ten digits.
inline std::string referenceCell(u128 bytes, char mode) {
  const u128 unit = mode == 'K' ? 1000 : (mode == 'M' ? 1000000 : 1);
  u128 count = bytes / unit;
  if (count == 0) return "      Unknown";
  std::string digits;
  for (int n = 0; count != 0; ++n, count /= 10) {
    if (n > 0 && n % 3 == 0) digits.insert(digits.begin(), ',');
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(count % 10)));
  }
  if (digits.size() > 13) return std::string(13, '*');
  return std::string(13 - digits.size(), ' ') + digits;
}

/// The stored (scrambled) form of every entry, as the program was loaded.
inline const std::vector<std::string>& storedTexts() {
  static const std::vector<std::string> stored = [] {
    std::vector<std::string> s;
    for (int n = 1; n <= kTextCount; ++n) s.emplace_back(programTextTable.entry[n - 1]);
    return s;
  }();
  return stored;
}
// Taken before main, before any test can decode the table.
inline const bool storedTextsTaken = !storedTexts().empty();

/// Puts the stored form back, as if the program had just been loaded.
inline void restoreStoredTexts() {
  const auto& stored = storedTexts();
  for (int n = 1; n <= kTextCount; ++n) {
    std::memcpy(programTextTable.entry[n - 1], stored[static_cast<std::size_t>(n - 1)].c_str(),
                stored[static_cast<std::size_t>(n - 1)].size() + 1);
  }
}

/// Constructs DiskSurvey and SizeCalculator as the main function does and sets the
/// process-wide pointers; deletes both (calculator first) and clears them again.
class FreshSurvey {
 public:
  FreshSurvey() {
    if (theDiskSurvey != nullptr) {
      std::fprintf(stderr, "FreshSurvey: one application object at a time\n");
      std::abort();
    }
    restoreStoredTexts();
    theDiskSurvey = new DiskSurvey();
    theSizeCalculator = new SizeCalculator();
  }
  ~FreshSurvey() {
    delete theSizeCalculator;
    delete theDiskSurvey;
    theSizeCalculator = nullptr;
    theDiskSurvey = nullptr;
  }
  FreshSurvey(const FreshSurvey&) = delete;
  FreshSurvey& operator=(const FreshSurvey&) = delete;
  DiskSurvey& survey() { return *theDiskSurvey; }
  SizeCalculator& calc() { return *theSizeCalculator; }
};

}  // namespace volsum::testing
