#pragma once
// The tokens of one line of a resource script.

#include <string>
#include <vector>

namespace volsum::resources::rc {

enum class TokenKind {
  Word,       ///< a keyword or a symbolic name: letters, digits and '_', not starting with a digit
  Number,     ///< decimal, an optional '-' in front
  String,     ///< text between double quotes, escapes resolved
  Bar,        ///< '|'
  Comma,      ///< ','
  Continue,   ///< '\' ending the line: the statement goes on in the next line
  Directive,  ///< '#if', '#else', '#endif' (text: the word after '#')
  Equal,      ///< '=='
  NotEqual,   ///< '!='
};

struct Token {
  TokenKind kind = TokenKind::Word;
  std::string text;
  int line = 0;
};

/// The tokens of one physical line (comments dropped). Throws SourceError on a bad number, an
/// unterminated string, a byte a text may not hold or a character no token starts with.
std::vector<Token> lexLine(const std::string& text, const std::string& file, int line);

}  // namespace volsum::resources::rc
