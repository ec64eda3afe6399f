#pragma once
// Test support (tests only): the table notation resolved directly, without the scrambled form.

#include <string>

#include "texts/text_codec.h"

namespace volsum::texts::testing {

/// The decoded text of a notation: escape alone a line break, escape + escape the escape,
/// + quote companion a double quote, + name companion the name field, + end companion the end.
inline std::string resolveNotation(const std::string& notation, const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < notation.size(); ++i) {
    if (notation[i] != kEscape) {
      out.push_back(notation[i]);
      continue;
    }
    const char next = i + 1 < notation.size() ? notation[i + 1] : '\0';
    if (next == kEscape || next == kQuoteCompanion || next == kNameCompanion ||
        next == kEndCompanion) {
      ++i;
    }
    if (next == kEscape) {
      out.push_back(kEscape);
    } else if (next == kQuoteCompanion) {
      out.push_back('"');
    } else if (next == kNameCompanion) {
      out += name;
    } else if (next == kEndCompanion) {
      break;
    } else {
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace volsum::texts::testing
