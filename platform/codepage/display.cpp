#include "platform/codepage/display.h"

#include <array>
#include <cctype>
#include <cstdlib>

#include "platform/codepage/codepage.h"

namespace volsum::codepage {
namespace {

/// The character of one code-page byte: its UTF-8 form (from iconv) decoded once.
char32_t decodeOne(unsigned char byte) {
  const std::string utf8 = toUtf8(std::string(1, static_cast<char>(byte)));
  const auto lead = static_cast<unsigned char>(utf8[0]);
  if (lead < 0x80) return lead;
  // Code page 850 reaches no further than U+25A0: two or three bytes of UTF-8.
  const bool three = (lead & 0xF0) == 0xE0;
  if (utf8.size() != (three ? 3u : 2u)) return U'?';
  char32_t ch = lead & (three ? 0x0Fu : 0x1Fu);
  for (std::size_t k = 1; k < utf8.size(); ++k) {
    ch = (ch << 6) | (static_cast<unsigned char>(utf8[k]) & 0x3Fu);
  }
  return ch;
}

const std::array<char32_t, 256>& characters() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    for (std::size_t byte = 0; byte < t.size(); ++byte) {
      t[byte] = decodeOne(static_cast<unsigned char>(byte));
    }
    return t;
  }();
  return table;
}

bool namesUtf8(std::string_view locale) {
  std::string lower;
  for (const char c : locale) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

std::u32string toUnicode(std::string_view cp850) {
  std::u32string out;
  out.reserve(cp850.size());
  for (const char c : cp850) out += characters()[static_cast<unsigned char>(c)];
  return out;
}

bool localeIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return namesUtf8(value);
  }
  return false;
}

std::string forDisplay(std::string_view cp850) {
  return localeIsUtf8() ? toUtf8(cp850) : toAscii(cp850);
}

}  // namespace volsum::codepage
