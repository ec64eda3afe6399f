#pragma once
// Whether what the user sees of the program's code-page text is UTF-8: the terminal and
// standard output get UTF-8, or ASCII where the user's locale has no UTF-8.

#include <string>
#include <string_view>

namespace volsum::dos {

/// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) writes UTF-8; asked once a process.
bool localeWritesUtf8();

/// Code-page text as the user sees it written: UTF-8, or ASCII where the locale has no UTF-8;
/// every control character but the line break shown as '?'.
std::string shownText(std::string_view cp850);

/// True when shownText would give the same bytes in every locale: printable ASCII and line
/// breaks only (the common case, written as it stands).
bool shownAsIs(std::string_view cp850);

}  // namespace volsum::dos
