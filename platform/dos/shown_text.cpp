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

}  // namespace volsum::dos
