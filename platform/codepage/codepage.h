#pragma once
// The programs' text is one byte a character in code page 850, as their dialogs declare. Text
// from outside (the host's labels and mount points, machine files) is UTF-8 and is turned into
// the code page where the machine model receives it; a device or standard output turns it back
// into what the terminal shows. The code page's 128 upper characters are a fixed table here:
// no converter is loaded at run time.

#include <string>
#include <string_view>

namespace volsum::codepage {

/// UTF-8 text in code page 850: one byte a character. A character the code page lacks becomes
/// '?', and so does each broken part of invalid UTF-8 (a byte that starts no character, or the
/// longest start of a character that is cut short, overlong, a surrogate or beyond U+10FFFF);
/// the byte that breaks a sequence is read again on its own. ASCII passes through unchanged.
std::string fromUtf8(std::string_view utf8);

/// Code-page 850 text as UTF-8, for a display or a file. Control characters (C0 and DEL)
/// become '?': no outside text reaches a terminal as a control sequence.
std::string toUtf8(std::string_view cp850);

/// Code-page 850 text as ASCII, for a terminal without UTF-8: every byte above 0x7F and every
/// control character becomes '?'.
std::string toAscii(std::string_view cp850);

/// The Unicode character one code-page byte stands for; below 0x80 the byte itself, control
/// characters included.
char32_t character(unsigned char byte);

/// True for the bytes no display receives as they stand: C0 and DEL.
inline bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

/// The width in character cells of code-page text: one a byte.
inline std::size_t width(std::string_view cp850) { return cp850.size(); }

}  // namespace volsum::codepage
