#pragma once
// What the user sees of the program's code-page text: the terminal and standard output get
// UTF-8, or ASCII where the user's locale has no UTF-8.

#include <string>
#include <string_view>

namespace volsum::dos {

/// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) writes UTF-8; asked once a process.
bool localeWritesUtf8();

/// Code-page 850 text as shown: UTF-8, or ASCII when ascii ('?' for what ASCII lacks). Line
/// breaks are kept; every other control character becomes '?'.
std::string shownText(std::string_view cp850, bool ascii);

}  // namespace volsum::dos
