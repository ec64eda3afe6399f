#pragma once
// Text from outside the program (labels, mount sources, settings, file names) before anyone
// shows it: never a control character, never a byte sequence a terminal would obey.

#include <cstddef>
#include <string>
#include <string_view>

namespace volsum::codepage {

/// The length (1 to 4) of the valid UTF-8 sequence at text[i], or 0 when the bytes there are
/// not one: overlong forms, surrogates and values beyond U+10FFFF are not valid UTF-8.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

/// Replaces every control character (C0, DEL, the C1 range U+0080-U+009F) and every byte that
/// is not part of valid UTF-8 with '?'; other text is kept as it is.
std::string cleanSystemText(std::string_view text);

}  // namespace volsum::codepage
