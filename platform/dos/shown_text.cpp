/*
 * Converts code-page text for the user's locale and detects text that needs no conversion.
 */
#include "platform/dos/shown_text.h"

#include "platform/codepage/display.h"

namespace volsum::dos {

bool localeWritesUtf8() {
  static const bool utf8 = codepage::localeIsUtf8();
  return utf8;
}

std::string shownText(std::string_view cp850) {
  return codepage::shownText(cp850, !localeWritesUtf8(), true);
}

bool shownAsIs(std::string_view cp850) {
  for (const char c : cp850) {
    // 0xE9 becomes 233 here, so the upper bound rejects it.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte >= 0x7F) return false;
  }
  return true;
}

}  // namespace volsum::dos
