#pragma once
// Text that comes from the system (labels, mount sources, mount points) before it reaches a
// drive's answers: never a control character, never a byte sequence a terminal would obey.

#include <string>
#include <string_view>

namespace volsum::machine {

/// Replaces every control character (C0, DEL, the C1 range U+0080-U+009F) and every byte that
/// is not part of valid UTF-8 with '?'; other text is kept as it is.
std::string cleanSystemText(std::string_view text);

/// System text (UTF-8) as the machine model holds it: cleaned, in code page 850 (one byte a
/// character, '?' for what the code page lacks), then cut to at most maxBytes bytes.
std::string codePageText(std::string_view text, std::size_t maxBytes);

/// Cuts text to at most maxBytes bytes without splitting a UTF-8 sequence.
std::string cutText(std::string_view text, std::size_t maxBytes);

/// True when text holds a control character: a byte below 0x20, 0x7F, or a C1 control
/// (U+0080-U+009F) in UTF-8. Machine files refuse such texts.
bool hasControlCharacter(std::string_view text);

}  // namespace volsum::machine
