#pragma once
// Text from outside the program (labels, mount sources, settings, file names) before anyone
// shows it: never a control character, never a byte sequence a terminal would obey.

#include <string>
#include <string_view>

namespace volsum::codepage {

/// Replaces every control character (C0, DEL, the C1 range U+0080-U+009F) and every byte that
/// is not part of valid UTF-8 with '?'; other text is kept as it is.
std::string cleanSystemText(std::string_view text);

}  // namespace volsum::codepage
