#pragma once
// The programs' text is one byte a character in code page 850, as their dialogs declare. Text
// from outside (the host's labels and mount points, machine files) is UTF-8 and is turned into
// the code page where the machine model receives it; a device or standard output turns it back
// into what the terminal shows. The conversions go through the C library's iconv.

#include <string>
#include <string_view>

namespace volsum::codepage {

/// UTF-8 text in code page 850: one byte a character. A character the code page lacks, and
/// every byte of invalid UTF-8, becomes '?'. ASCII passes through unchanged.
std::string fromUtf8(std::string_view utf8);

/// Code-page 850 text as UTF-8, for a display or a file. Control characters (C0 and DEL)
/// become '?': no outside text reaches a terminal as a control sequence.
std::string toUtf8(std::string_view cp850);

/// Code-page 850 text as ASCII, for a terminal without UTF-8: every byte above 0x7F and every
/// control character becomes '?'.
std::string toAscii(std::string_view cp850);

/// The width in character cells of code-page text: one a byte.
inline std::size_t width(std::string_view cp850) { return cp850.size(); }

}  // namespace volsum::codepage
