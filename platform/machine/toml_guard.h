#pragma once
// A check made before a machine file reaches the TOML parser: the parser's handling of some
// non-ASCII characters outside strings and comments is undefined behaviour, and TOML allows no
// non-ASCII character there anyway.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace volsum::machine {

/// The 1-based line of the first non-ASCII byte outside strings and comments, or right after
/// a backslash in a string (never a valid escape), if any.
std::optional<std::size_t> firstBareNonAscii(std::string_view text);

/// The text with every byte from 0x80 up replaced by 'x': the same structure, lines and
/// offsets, in plain ASCII.
std::string asciiShadow(std::string_view text);

}  // namespace volsum::machine
