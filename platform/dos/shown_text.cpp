#include "platform/dos/shown_text.h"

#include "platform/codepage/display.h"

namespace volsum::dos {

bool localeWritesUtf8() {
  static const bool utf8 = codepage::localeIsUtf8();
  return utf8;
}

}  // namespace volsum::dos
