#pragma once
// Whether what the user sees of the program's code-page text is UTF-8: the terminal and
// standard output get UTF-8, or ASCII where the user's locale has no UTF-8.

namespace volsum::dos {

/// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) writes UTF-8; asked once a process.
bool localeWritesUtf8();

}  // namespace volsum::dos
