#include "texts/text_codec.h"

#include <cstring>

namespace volsum::texts {

namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr char kLineBreak = '\n';
constexpr std::size_t kNameLength = 8;

std::uint8_t byteAt(const char* s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Walks the rest of a stored form after an end marker: the key moves exactly as it would have.
void skipRest(const char* stored, std::size_t from, std::uint8_t& key) {
  for (std::size_t i = from; i < kMaxStored + 1; ++i) {
    const std::uint8_t b = byteAt(stored, i);
    if (b == 0) return;
    key = b == kBlank ? static_cast<std::uint8_t>(key + kKeyConstant) : b;
  }
}

// Decodes one stored form (in scratch) into out; returns nothing, advances the key.
void decodeEntry(const char* stored, char* out, const char* nameField, std::uint8_t& key) {
  std::size_t o = 0;
  std::uint8_t n = 0;
  for (std::size_t i = 0; i < kMaxStored + 1; ++i) {
    const std::uint8_t b = byteAt(stored, i);
    if (b == kBlank) {
      key = static_cast<std::uint8_t>(key + kKeyConstant);
      continue;
    }
    if (b == 0) break;
    char p = static_cast<char>(static_cast<std::uint8_t>(b - static_cast<std::uint8_t>(key + n)));
    if (p == kEscape) p = kLineBreak;
    out[o++] = p;
    n = static_cast<std::uint8_t>(n + 1);
    key = b;
    if (o < 2 || out[o - 2] != kLineBreak) continue;
    const char last = out[o - 1];
    if (last == kLineBreak) {
      out[o - 2] = kEscape;
      --o;
    } else if (last == kQuoteCompanion) {
      out[o - 2] = '"';
      --o;
    } else if (last == kNameCompanion) {
      o -= 2;
      std::memcpy(out + o, nameField, kNameLength);
      o += kNameLength;
    } else if (last == kEndCompanion) {
      o -= 2;
      skipRest(stored, i + 1, key);
      break;
    }
  }
  out[o] = '\0';
}

// How many characters the program-name escapes add when the notation is decoded.
std::size_t nameFieldGrowth(std::string_view notation) {
  std::size_t growth = 0;
  for (std::size_t i = 0; i < notation.size(); ++i) {
    if (notation[i] != kEscape || i + 1 == notation.size()) continue;
    const char companion = notation[i + 1];
    if (companion == kNameCompanion) growth += kNameLength - 2;
    if (companion == kNameCompanion || companion == kEscape || companion == kQuoteCompanion ||
        companion == kEndCompanion) {
      ++i;
    }
  }
  return growth;
}

}  // namespace

void decodeTable(TextTable* table, char* scratch, const char* nameField) {
  std::uint8_t key = kKeyConstant;
  const std::uint16_t count = static_cast<std::uint16_t>(table->count & 0xFFFFu);
  for (std::uint16_t k = 0; k < count && k < kTextCount; ++k) {
    char* entry = table->entry[k];
    // The stored form is read from the scratch copy while the text is written over it.
    std::size_t len = 0;
    while (len < kMaxStored + 1 && entry[len] != '\0') ++len;
    std::memcpy(scratch, entry, len);
    scratch[len] = '\0';
    decodeEntry(scratch, entry, nameField, key);
  }
}

std::string encodeEntry(std::string_view notation, std::uint8_t& key) {
  std::string stored;
  std::uint8_t n = 0;
  const std::size_t growth = nameFieldGrowth(notation);
  for (std::size_t i = 0; i < notation.size(); ++i) {
    const auto p = static_cast<std::uint8_t>(notation[i]);
    // A stored byte may be neither the end nor a blank: blanks in front move the key instead.
    std::uint8_t b = static_cast<std::uint8_t>(p + key + n);
    while (b == 0 || b == kBlank) {
      stored.push_back(static_cast<char>(kBlank));
      key = static_cast<std::uint8_t>(key + kKeyConstant);
      b = static_cast<std::uint8_t>(p + key + n);
    }
    stored.push_back(static_cast<char>(b));
    n = static_cast<std::uint8_t>(n + 1);
    key = b;
  }
  // Room for each program-name field to grow by six: blanks, which the decoder skips.
  for (std::size_t g = 0; g < growth; ++g) {
    stored.push_back(static_cast<char>(kBlank));
    key = static_cast<std::uint8_t>(key + kKeyConstant);
  }
  return stored;
}

}  // namespace volsum::texts
