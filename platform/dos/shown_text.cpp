#include "platform/dos/shown_text.h"

#include <cctype>
#include <cstdlib>

#include "platform/codepage/codepage.h"

namespace volsum::dos {

bool localeWritesUtf8() {
  // By the locale's name, as the C library would choose it: a static program cannot load the
  // locale itself to ask it.
  static const bool utf8 = [] {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      if (value == nullptr || *value == '\0') continue;
      std::string lower;
      for (const char* p = value; *p != '\0'; ++p) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
      }
      return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }
    return false;
  }();
  return utf8;
}

std::string shownText(std::string_view cp850, bool ascii) {
  std::string out;
  out.reserve(cp850.size());
  // The conversions turn every control character into '?': the line breaks are put back here.
  while (!cp850.empty()) {
    const std::size_t end = cp850.find('\n');
    const std::string_view piece = cp850.substr(0, end);
    out += ascii ? codepage::toAscii(piece) : codepage::toUtf8(piece);
    if (end == std::string_view::npos) break;
    out += '\n';
    cp850.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace volsum::dos
