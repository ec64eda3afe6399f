/*
 * Splits one line of a script into tokens with a single scan from left to right. Each step either
 * moves the index past what it read, stops at a comment, or throws a SourceError with the file and
 * line. No state is kept between calls: a line that goes on in the next one merely ends in a
 * Continue token, and joining the lines is left to the caller.
 */
#include "resources/rc_lexer.h"

#include <cstdio>

#include "resources/rc_error.h"

namespace volsum::resources::rc {
namespace {

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string hexByte(unsigned char u) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", u);
  return buf;
}

}  // namespace

std::vector<Token> lexLine(const std::string& text, const std::string& file, int line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Does not return, and the code after each call relies on that.
  auto fail = [&](const std::string& message) { throw SourceError(file, line, message); };
  while (i < n) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      // "# ..." is a comment; "#word" a directive, which only stands at the start of a line.
      if (i + 1 >= n || !isWordChar(text[i + 1])) break;
      if (!tokens.empty()) fail("a directive must stand at the start of a line");
      std::size_t end = i + 1;
      while (end < n && isWordChar(text[end])) ++end;
      // The text leaves out the '#', so "#if" gives "if".
      tokens.push_back({TokenKind::Directive, text.substr(i + 1, end - i - 1), line});
      i = end;
    } else if (c == '"') {
      std::string value;
      ++i;
      bool closed = false;
      while (i < n) {
        // Read as unsigned, because where char is signed a byte from 0x80 up would be negative and
        // slip past the tests below.
        const auto u = static_cast<unsigned char>(text[i]);
        if (u == '"') {
          closed = true;
          ++i;
          break;
        }
        if (u >= 0x80) {
          fail("non-ASCII byte " + hexByte(u) +
               " in a text (templates hold code page 850 bytes; write the text in ASCII)");
        }
        if (u < 0x20 || u == 0x7F) fail("control character " + hexByte(u) + " in a text");
        if (u == '\\') {
          if (i + 1 >= n || (text[i + 1] != '"' && text[i + 1] != '\\')) {
            fail("unknown escape in a text (only \\\" and \\\\ are known)");
          }
          // Steps over the backslash so that the character after it is stored as it is. An escaped
          // quote therefore never reaches the test that closes the string.
          ++i;
        }
        value.push_back(text[i]);
        ++i;
      }
      if (!closed) fail("unterminated string");
      tokens.push_back({TokenKind::String, value, line});
    } else if (isWordChar(c) || (c == '-' && i + 1 < n && isWordChar(text[i + 1]))) {
      std::size_t end = i + 1;
      while (end < n && isWordChar(text[end])) ++end;
      std::string word = text.substr(i, end - i);
      // Index of the first character after an optional sign. It is in range, as a '-' gets here
      // only with a word character behind it.
      const std::size_t digits = word[0] == '-' ? 1 : 0;
      // A word that starts with a digit must be digits throughout: "-12" is a number, while "12ab"
      // and "0x10" are faults.
      if (isDigit(word[digits])) {
        for (std::size_t k = digits; k < word.size(); ++k) {
          if (!isDigit(word[k])) fail("bad number '" + word + "'");
        }
        tokens.push_back({TokenKind::Number, word, line});
      } else {
        if (digits != 0) fail("bad number '" + word + "'");
        tokens.push_back({TokenKind::Word, word, line});
      }
      i = end;
    } else if (c == '|') {
      tokens.push_back({TokenKind::Bar, "|", line});
      ++i;
    } else if (c == ',') {
      tokens.push_back({TokenKind::Comma, ",", line});
      ++i;
    } else if ((c == '=' || c == '!') && i + 1 < n && text[i + 1] == '=') {
      tokens.push_back(
          {c == '=' ? TokenKind::Equal : TokenKind::NotEqual, text.substr(i, 2), line});
      i += 2;
    } else if (c == '\\') {
      // Blanks may follow the backslash; the main loop skips them afterwards.
      std::size_t rest = i + 1;
      while (rest < n && (text[rest] == ' ' || text[rest] == '\t' || text[rest] == '\r')) ++rest;
      if (rest != n) fail("'\\' continues a line only at its end");
      tokens.push_back({TokenKind::Continue, "\\", line});
      ++i;
    } else {
      const auto u = static_cast<unsigned char>(c);
      if (u >= 0x80 || u < 0x20) fail("unexpected byte " + hexByte(u));
      fail(std::string("unexpected character '") + c + "'");
    }
  }
  return tokens;
}

}  // namespace volsum::resources::rc
