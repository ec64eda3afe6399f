#include "platform/machine/system_text.h"

#include <cstdint>

#include "platform/codepage/codepage.h"

namespace volsum::machine {

std::string codePageText(std::string_view text, std::size_t maxBytes) {
  // Printable ASCII is the same in the code page and has nothing to clean.
  bool printable = true;
  for (const char c : text) printable = printable && c >= 0x20 && c < 0x7F;
  if (printable) return std::string(text.substr(0, maxBytes));
  // Cut after converting: the limits count code-page bytes, which are characters.
  std::string out = codepage::fromUtf8(cleanSystemText(text));
  if (out.size() > maxBytes) out.resize(maxBytes);
  return out;
}

std::string cutText(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t end = maxBytes;
  // Step back over continuation bytes so that no sequence is split.
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0u) == 0x80u) --end;
  return std::string(text.substr(0, end));
}

bool hasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080-U+009F, the C1 controls, as UTF-8: some terminals obey them as well.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<std::uint8_t>(text[i + 1]) < 0xA0 &&
        static_cast<std::uint8_t>(text[i + 1]) >= 0x80) {
      return true;
    }
  }
  return false;
}

}  // namespace volsum::machine
