// Size cells against an independent rendering, and groupThousands over arbitrary texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/listing.h"
#include "core/size_calculator.h"
#include "core/test_support.h"

namespace {

using volsum::testing::u128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static volsum::testing::FreshSurvey* fresh = new volsum::testing::FreshSurvey();
  if (size < 9) return 0;
  std::uint64_t raw = 0;
  std::memcpy(&raw, data + 1, 8);
  const char mode = "BKM"[data[0] % 3];
  // The decimal pair is exact below 4294967296 × 10^9: cells are only made of such counts.
  const u128 limit = static_cast<u128>(4294967296ull) * 1000000000u;
  const u128 bytes = static_cast<u128>(raw) % limit;
  const BigSize value(static_cast<std::uint32_t>(bytes >> 32), static_cast<std::uint32_t>(bytes));
  char cell[32];
  sizeCell(fresh->calc(), fresh->survey(), &value, mode, cell);
  if (volsum::testing::referenceCell(bytes, mode) != cell) std::abort();

  // A text ending in a blank and 0, or in two blanks, becomes Unknown; otherwise one of up to
  // 35 characters is rewritten into 13 characters, and a longer one stays as it is.
  char text[64] = {};
  const std::size_t len = (size - 9) < 40 ? size - 9 : 40;
  for (std::size_t i = 0; i < len; ++i) {
    text[i] = data[9 + i] == 0 ? ' ' : static_cast<char>(data[9 + i]);
  }
  const std::string before = text;
  fresh->survey().groupThousands(text);
  const bool unknown = before.size() >= 2 && before[before.size() - 2] == ' ' &&
                       (before.back() == '0' || before.back() == ' ');
  if (unknown) {
    if (std::string(text) != "      Unknown") std::abort();
  } else if (before.size() > 35) {
    if (std::string(text) != before) std::abort();
  } else if (before.size() >= 2 && std::strlen(text) != 13) {
    std::abort();
  }
  return 0;
}
