// drivemap --json read with the JSON library beside volsumd /T /A over the same machine file:
// volsumd's own survey and totals are the reference for each drive's bytes and for what the
// totals count.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/support/command.h"

namespace {

using volsum::testing::CommandResult;
using volsum::testing::runArgv;

/// A size cell of the listing in bytes ("2,048,000,000"; "Unknown" is 0).
std::uint64_t cellBytes(std::string cell) {
  if (cell == "Unknown") return 0;
  std::string digits;
  for (const char c : cell) {
    // Grouping commas go, so "2,048,000,000" reaches stoull as "2048000000".
    if (c != ',') digits += c;
  }
  return std::stoull(digits);
}

TEST(DriveMapJsonAgainstVolsumd, BytesAndTotalsAreVolsumdsFigures) {
  const std::string machine = "VOLSUM_MACHINE=" + std::string(VOLSUM_SOURCE_DIR) +
                              "/tests/machines/drivemap-json-reference.toml";
  const CommandResult json = runArgv({VOLSUM_DRIVEMAP, "--json"}, {machine});
  ASSERT_EQ(json.exitCode, 0) << json.describe();
  // /T gives the plain listing and /A adds the CD drives that /T alone leaves out; without them a
  // ready CD in the JSON would have no line to match.
  const CommandResult listing = runArgv({VOLSUMD_PATH, "/T", "/A"}, {machine});
  ASSERT_EQ(listing.exitCode, 0) << listing.describe();
  // The cells are compared as bytes below, so a listing scaled to thousands or millions must stop
  // the test here.
  ASSERT_NE(listing.out.find("all sizes in bytes"), std::string::npos) << listing.out;

  struct Figures {
    std::uint64_t capacity, free;
  };
  std::map<std::string, Figures> listed;
  // Zero also stands for "no Total line read", which the assertion after the loop catches.
  Figures total{0, 0};
  // The listing's words, blank-separated: "C:", then each size after an optional '>' mark.
  const auto sizesAfter = [](std::istringstream& words, std::string* first, std::string* second) {
    std::string w;
    for (std::string* out : {first, second}) {
      if (!(words >> w)) return false;
      // The mark may stand apart from its number ("> 983,040,000") or touch it (">983,040,000");
      // the first form takes another word, the second loses one character.
      if (w == ">" && !(words >> w)) return false;
      if (w.starts_with('>')) w.erase(0, 1);
      // Any other word means the line is not a size row, so the caller skips it.
      if (w.empty() ||
          (w != "Unknown" && w.find_first_not_of("0123456789,") != std::string::npos)) {
        return false;
      }
      *out = w;
    }
    return true;
  };
  std::istringstream in(listing.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string head, capacity, free;
    if (!(words >> head)) continue;
    const bool isDrive = line.starts_with("  ") && head.size() == 2 && head[1] == ':' &&
                         head[0] >= 'C' && head[0] <= 'Z';
    if (isDrive && sizesAfter(words, &capacity, &free)) {
      // The key is the letter without its colon, "C" for "C:", as the JSON writes it.
      listed[head.substr(0, 1)] = {cellBytes(capacity), cellBytes(free)};
    } else if (line.starts_with("Total") && head == "Total" &&
               sizesAfter(words, &capacity, &free)) {
      total = {cellBytes(capacity), cellBytes(free)};
    }
  }
  ASSERT_NE(total.capacity, 0u) << listing.out;

  const nlohmann::json doc = nlohmann::json::parse(json.out);
  Figures counted{0, 0};
  std::size_t ready = 0;
  for (const nlohmann::json& d : doc["drives"]) {
    const std::string letter = d["letter"];
    SCOPED_TRACE(letter);
    if (!d["ready"].get<bool>()) {
      EXPECT_EQ(listed.count(letter), 0u) << "volsumd lists no drive that is not ready";
      continue;
    }
    ++ready;
    // This must come before listed[letter], which would insert a zero entry for an absent drive
    // and falsify the size compared after the loop.
    ASSERT_EQ(listed.count(letter), 1u) << listing.out;
    const std::uint64_t capacity = d["capacity_bytes"];
    const std::uint64_t free = d["free_bytes"];
    EXPECT_EQ(capacity, listed[letter].capacity);
    EXPECT_EQ(free, listed[letter].free);
    if (d["counted"].get<bool>()) {
      counted.capacity += capacity;
      counted.free += free;
    }
  }
  // Each ready drive was found in the listing, so equal counts also rule out a listed drive that
  // the JSON lacks or calls not ready.
  EXPECT_EQ(ready, listed.size());
  EXPECT_EQ(counted.capacity, total.capacity) << listing.out;
  EXPECT_EQ(counted.free, total.free) << listing.out;
}

}  // namespace
