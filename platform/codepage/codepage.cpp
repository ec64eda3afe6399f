#include "platform/codepage/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/codepage/utf8.h"

namespace volsum::codepage {
namespace {

/// The characters of the bytes 0x80 to 0xFF, sixteen a row: accented letters, currency and
/// fractions, box drawing and shades, and the rest of Latin-1 that fits.
constexpr std::array<char16_t, 128> kUpperHalf = {
    // 0x80: Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    // 0x90: É æ Æ ô ö ò û ù ÿ Ö Ü ø £ Ø × ƒ
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  //
    // 0xA0: á í ó ú ñ Ñ ª º ¿ ® ¬ ½ ¼ ¡ « »
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    // 0xB0: ░ ▒ ▓ │ ┤ Á Â À © ╣ ║ ╗ ╝ ¢ ¥ ┐
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  //
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  //
    // 0xC0: └ ┴ ┬ ├ ─ ┼ ã Ã ╚ ╔ ╩ ╦ ╠ ═ ╬ ¤
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  //
    // 0xD0: ð Ð Ê Ë È ı Í Î Ï ┘ ┌ █ ▄ ¦ Ì ▀
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  //
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  //
    // 0xE0: Ó ß Ô Ò õ Õ µ þ Þ Ú Û Ù ý Ý ¯ ´
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  //
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  //
    // 0xF0: soft hyphen ± ‗ ¾ ¶ § ÷ ¸ ° ¨ · ¹ ³ ² ■ no-break space
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  //
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  //
};

/// One entry of the way back: a character and its byte.
struct Entry {
  char16_t character;
  unsigned char byte;
};

/// The upper half ordered by character, for the way from Unicode to the code page.
constexpr std::array<Entry, 128> kByCharacter = [] {
  std::array<Entry, 128> entries{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i] = {kUpperHalf[i], static_cast<unsigned char>(0x80 + i)};
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.character < b.character; });
  return entries;
}();

/// The code-page byte of a character above ASCII, or '?' when the code page lacks it.
char byteOf(char32_t ch) {
  if (ch > 0xFFFF) return '?';
  const auto wanted = static_cast<char16_t>(ch);
  const auto found =
      std::lower_bound(kByCharacter.begin(), kByCharacter.end(), wanted,
                       [](const Entry& entry, char16_t c) { return entry.character < c; });
  if (found == kByCharacter.end() || found->character != wanted) return '?';
  return static_cast<char>(found->byte);
}

bool isFollower(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// Reads one character of UTF-8 at the start of text. Returns the bytes it takes (at least
/// one) and sets ch, or U+FFFD when those bytes are a broken part: the longest start of a
/// well-formed sequence, so that the byte breaking it is read again as a start.
std::size_t readCharacter(std::string_view text, char32_t& ch) {
  const auto lead = static_cast<unsigned char>(text[0]);
  ch = U'\uFFFD';
  std::size_t length = 0;
  // The second byte's range excludes overlong forms (after E0 and F0), surrogates (after ED)
  // and what lies beyond U+10FFFF (after F4).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  char32_t value = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= text.size()) return k;
    const auto next = static_cast<unsigned char>(text[k]);
    if (k == 1 ? (next < low || next > high) : !isFollower(next)) return k;
    value = (value << 6) | (next & 0x3Fu);
  }
  ch = value;
  return length;
}

}  // namespace

char32_t character(unsigned char byte) { return byte < 0x80 ? byte : kUpperHalf[byte - 0x80]; }

std::string fromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const auto lead = static_cast<unsigned char>(utf8[0]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      utf8.remove_prefix(1);
      continue;
    }
    char32_t ch = 0;
    utf8.remove_prefix(readCharacter(utf8, ch));
    out += byteOf(ch);  // U+FFFD, for a broken part, is not in the code page either
  }
  return out;
}

std::string toUtf8(std::string_view cp850) {
  std::string out;
  out.reserve(cp850.size());
  for (const char c : cp850) {
    const auto byte = static_cast<unsigned char>(c);
    if (isControl(byte)) {
      out += '?';
    } else {
      appendUtf8(out, character(byte));
    }
  }
  return out;
}

std::string toAscii(std::string_view cp850) {
  std::string out(cp850);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || isControl(byte)) c = '?';
  }
  return out;
}

}  // namespace volsum::codepage
