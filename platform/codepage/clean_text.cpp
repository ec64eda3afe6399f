/*
 * Copies text into valid UTF-8 without control characters, putting '?' where something cannot
 * stay. cleanSystemText walks the input once, taking the length of each step from
 * utf8SequenceLength. A length of 0 costs one byte, while a valid sequence is copied whole or,
 * when isControl matches, replaced whole by a single '?'.
 */
#include "platform/codepage/clean_text.h"

#include <cstdint>

namespace volsum::codepage {
namespace {

bool isControl(std::string_view sequence) {
  const auto lead = static_cast<std::uint8_t>(sequence[0]);
  if (sequence.size() == 1) return lead < 0x20 || lead == 0x7F;
  // U+0080-U+009F are encoded as C2 80 … C2 9F.
  return sequence.size() == 2 && lead == 0xC2 && static_cast<std::uint8_t>(sequence[1]) < 0xA0;
}

}  // namespace

// Needs i < text.size(); returns 0 for a malformed or truncated sequence.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto lead = static_cast<std::uint8_t>(text[i]);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  // C0 and C1 could begin only overlong forms, so two-byte codes need no range check later.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<std::uint8_t>(text[i + k]);
    if ((byte & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte & 0x3Fu);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not valid UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

std::string cleanSystemText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      // Only one byte is skipped, so a valid character behind a broken lead survives: E2 41
      // becomes "?A".
      out.push_back('?');
      ++i;
      continue;
    }
    const std::string_view sequence = text.substr(i, length);
    if (isControl(sequence)) {
      out.push_back('?');
    } else {
      out.append(sequence);
    }
    i += length;
  }
  return out;
}

}  // namespace volsum::codepage
