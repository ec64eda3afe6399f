#include "platform/codepage/display.h"

#include <cctype>
#include <cstdlib>

#include "platform/codepage/codepage.h"

namespace volsum::codepage {
namespace {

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
  for (const char c : cp850) {
    const auto byte = static_cast<unsigned char>(c);
    out += isControl(byte) ? U'?' : character(byte);
  }
  return out;
}

bool localeIsUtf8() {
  // By the locale's name, as the C library would choose it, without loading the locale: the
  // console program never loads it (a static one cannot).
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
