#pragma once
// Writing UTF-8: the one encoder of the code page, the window system and the superblock reader.

#include <string>

namespace volsum::codepage {

/// Appends the UTF-8 bytes of one character (1 to 4 bytes); ch is a Unicode scalar value (the
/// caller has replaced surrogates and values beyond U+10FFFF).
void appendUtf8(std::string& out, char32_t ch);

}  // namespace volsum::codepage
