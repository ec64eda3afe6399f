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
  // By the locale's name, as the C library would choose it: a static program cannot load the
  // locale itself to ask it.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return namesUtf8(value);
  }
  return false;
}

std::string shownText(std::string_view cp850, bool ascii, bool keepLineBreaks) {
  if (!keepLineBreaks) return ascii ? toAscii(cp850) : toUtf8(cp850);
  std::string out;
  out.reserve(cp850.size());
  // The conversions turn every control character into '?': the line breaks are put back here.
  while (!cp850.empty()) {
    const std::size_t end = cp850.find('\n');
    const std::string_view piece = cp850.substr(0, end);
    out += ascii ? toAscii(piece) : toUtf8(piece);
    if (end == std::string_view::npos) break;
    out += '\n';
    cp850.remove_prefix(end + 1);
  }
  return out;
}

std::string forDisplay(std::string_view cp850) { return shownText(cp850, !localeIsUtf8(), false); }

}  // namespace volsum::codepage
