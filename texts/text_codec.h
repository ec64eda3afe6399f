#pragma once
// The scrambled form of the text table: the constants shared by the build-time encoder and the
// start-up decoder, and both directions of the rule.

#include <cstdint>
#include <string>
#include <string_view>

#include "texts/text_table.h"

namespace volsum::texts {

/// Start value of the key and the step a stored blank adds to it.
inline constexpr std::uint8_t kKeyConstant = 0xA7;
/// The escape character alone is a line break; with a companion it means more.
inline constexpr char kEscape = '^';
inline constexpr char kQuoteCompanion = '`';  ///< escape + this: a double quote
inline constexpr char kNameCompanion = '@';   ///< escape + this: the program-name field
inline constexpr char kEndCompanion = '|';    ///< escape + this: the text ends here
/// Longest stored form of one entry, NUL excluded (the decoder reads at most 255 bytes).
inline constexpr std::size_t kMaxStored = 254;

/// Decodes every entry of table in place, in table order, carrying the key from entry to entry.
/// scratch holds at least 256 bytes; nameField is the eight characters of the program name.
void decodeTable(TextTable* table, char* scratch, const char* nameField);

/// Encodes one entry's plain notation with the running key, which it advances as the decoder
/// will. The result holds no NUL and leaves room for the program-name field to grow.
std::string encodeEntry(std::string_view notation, std::uint8_t& key);

}  // namespace volsum::texts
