// The text decoder over random stored tables, and the encoder/decoder round trip over random
// plain texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "texts/test_support.h"
#include "texts/text_codec.h"

namespace {

constexpr std::size_t kStorage = 1100;  // room for any 254-byte stored form to expand

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool roundTrip = (data[0] & 1) != 0;
  std::vector<std::string> pieces(1);
  for (std::size_t i = 1; i < size; ++i) {
    // A NUL (or, for plain texts, a newline) separates entries.
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || (roundTrip && c == '\n')) {
      if (pieces.size() == static_cast<std::size_t>(kTextCount)) break;
      pieces.emplace_back();
    } else if (pieces.back().size() < 254) {
      pieces.back().push_back(c);
    }
  }
  static std::vector<std::vector<char>> storage(kTextCount, std::vector<char>(kStorage));
  TextTable table{static_cast<std::uint32_t>(kTextCount), {}};
  std::vector<std::string> notations;
  std::uint8_t key = volsum::texts::kKeyConstant;
  for (std::size_t k = 0; k < static_cast<std::size_t>(kTextCount); ++k) {
    std::string stored = k < pieces.size() ? pieces[k] : std::string();
    if (roundTrip) {
      notations.push_back(stored);
      stored = volsum::texts::encodeEntry(stored, key);
      if (stored.size() > volsum::texts::kMaxStored) return 0;  // beyond the table's limits
    }
    std::fill(storage[k].begin(), storage[k].end(), '\0');
    std::memcpy(storage[k].data(), stored.data(), stored.size());
    table.entry[k] = storage[k].data();
  }
  char scratch[1024] = {};
  volsum::texts::decodeTable(&table, scratch, "VOLSUMD ");
  for (std::size_t k = 0; k < static_cast<std::size_t>(kTextCount); ++k) {
    const std::size_t len = std::strlen(table.entry[k]);
    if (len > 255 * 4) std::abort();
    if (roundTrip && std::string(table.entry[k]) !=
                         volsum::texts::testing::resolveNotation(notations[k], "VOLSUMD ")) {
      std::abort();
    }
  }
  return 0;
}
