/*
 * Walks the text once as a small state machine that knows just enough TOML to tell bare text from
 * comments and the four kinds of string. The shadow function works independently of it, byte by
 * byte.
 */
#include "platform/machine/toml_guard.h"

namespace volsum::machine {

std::optional<std::size_t> firstBareNonAscii(std::string_view text) {
  enum class In { Bare, Comment, Basic, Literal, MultiBasic, MultiLiteral };
  In in = In::Bare;
  std::size_t line = 1;
  // substr clamps at the end of the text, so a shorter remainder simply compares unequal.
  auto startsWith = [&](std::size_t i, std::string_view s) {
    return text.substr(i, s.size()) == s;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      // Triple-quoted strings are the ones that carry on across a newline.
      if (in == In::Comment || in == In::Basic || in == In::Literal) in = In::Bare;
      continue;
    }
    switch (in) {
      case In::Bare:
        if (static_cast<unsigned char>(c) >= 0x80) return line;
        if (c == '#') {
          in = In::Comment;
        } else if (c == '"') {
          in = startsWith(i, "\"\"\"") ? In::MultiBasic : In::Basic;
          // Skips the rest of the opening quotes, lest they count towards the closing ones. An
          // empty "" opens Basic and closes it at the second quote.
          if (in == In::MultiBasic) i += 2;
        } else if (c == '\'') {
          in = startsWith(i, "'''") ? In::MultiLiteral : In::Literal;
          if (in == In::MultiLiteral) i += 2;
        }
        break;
      case In::Comment:
        break;
      case In::Basic:
        if (c == '\\') {
          ++i;  // an escaped character never ends the string; a non-ASCII one is no escape
          if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) return line;
          // The escape has stepped over this newline, so the count at the top of the loop misses
          // it.
          if (i < text.size() && text[i] == '\n') ++line;
        } else if (c == '"') {
          in = In::Bare;
        }
        break;
      case In::Literal:
        if (c == '\'') in = In::Bare;
        break;
      case In::MultiBasic:
        if (c == '\\') {
          ++i;
          if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) return line;
          if (i < text.size() && text[i] == '\n') ++line;
        } else if (startsWith(i, "\"\"\"")) {
          in = In::Bare;
          i += 2;
        }
        break;
      case In::MultiLiteral:
        if (startsWith(i, "'''")) {
          in = In::Bare;
          i += 2;
        }
        break;
    }
  }
  return std::nullopt;
}

std::string asciiShadow(std::string_view text) {
  std::string shadow(text);
  for (char& c : shadow) {
    // A two-byte character becomes "xx", which keeps later offsets valid.
    if (static_cast<unsigned char>(c) >= 0x80) c = 'x';
  }
  return shadow;
}

}  // namespace volsum::machine
