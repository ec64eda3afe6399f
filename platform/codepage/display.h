#pragma once
// Where code-page text meets a display: the characters a device draws for code-page bytes,
// and the text written to a terminal or file, UTF-8 or ASCII as the locale allows.

#include <string>
#include <string_view>

namespace volsum::codepage {

/// The characters code-page 850 text stands for, one a byte: what a device draws. Control
/// bytes (C0 and DEL) become '?'. Every device draws program text through this.
std::u32string toUnicode(std::string_view cp850);

/// True when the locale of the environment (LC_ALL, else LC_CTYPE, else LANG) is UTF-8.
bool localeIsUtf8();

/// Code-page text as shown: UTF-8, or ASCII when ascii ('?' for what ASCII lacks). Every
/// control character becomes '?', line breaks too unless keepLineBreaks.
std::string shownText(std::string_view cp850, bool ascii, bool keepLineBreaks);

/// Code-page text as a terminal or file shows it: UTF-8 when the locale is UTF-8, else ASCII;
/// one line, a line break shown as '?'.
std::string forDisplay(std::string_view cp850);

}  // namespace volsum::codepage
