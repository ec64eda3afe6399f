#pragma once
// Text that comes from the system (labels, mount sources, mount points) before it reaches a
// drive's answers: never a control character, never a byte sequence a terminal would obey.

#include <string>
#include <string_view>

#include "platform/codepage/clean_text.h"

namespace volsum::machine {

/// codepage::cleanSystemText, which the model's sources apply to every text they take in.
using codepage::cleanSystemText;

/// System text (UTF-8) as the machine model holds it: cleaned, in code page 850 (one byte a
/// character, '?' for what the code page lacks), then cut to at most maxBytes bytes.
std::string codePageText(std::string_view text, std::size_t maxBytes);

/// Cuts text to at most maxBytes bytes without splitting a UTF-8 sequence.
std::string cutText(std::string_view text, std::size_t maxBytes);

/// True when text holds a control character: a byte below 0x20, 0x7F, or a C1 control
/// (U+0080-U+009F) in UTF-8. Machine files refuse such texts.
bool hasControlCharacter(std::string_view text);

}  // namespace volsum::machine
