/*
 * Checks the scrambled text form in both directions, and the parser of its plain source. encodeAll
 * encodes a list of notations with one running key, Table lays the stored forms out as a writable
 * TextTable, and decode turns them into text in place for comparison. One test builds its stored
 * bytes from the key rule without the encoder, so an error shared by encoder and decoder would
 * still show.
 */
#include "texts/text_codec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "texts/test_support.h"
#include "texts/text_source.h"

namespace {

using volsum::texts::decodeTable;
using volsum::texts::encodeEntry;
using volsum::texts::kKeyConstant;

// A table of writable entries built from stored forms.
struct Table {
  // The table's entry pointers lead into these buffers, so a copied Table would still point at the
  // original's bytes.
  std::vector<std::vector<char>> storage;
  TextTable table{static_cast<std::uint32_t>(kTextCount), {}};
  explicit Table(const std::vector<std::string>& stored) {
    storage.resize(kTextCount);
    for (std::size_t k = 0; k < storage.size(); ++k) {
      const std::string s = k < stored.size() ? stored[k] : std::string();
      storage[k].assign(s.begin(), s.end());
      // The added NULs end the stored form and give an empty entry a byte for its terminator.
      storage[k].resize(s.size() + 16, '\0');
      table.entry[k] = storage[k].data();
    }
  }
  void decode(const char* name = "VOLSUM  ") {
    char scratch[1024] = {};
    decodeTable(&table, scratch, name);
  }
  std::string at(std::size_t k) const { return table.entry[k]; }
};

std::vector<std::string> encodeAll(const std::vector<std::string>& notations) {
  std::uint8_t key = kKeyConstant;
  std::vector<std::string> stored;
  // The key is carried across entries in table order, because decodeTable does the same.
  for (const auto& n : notations) stored.push_back(encodeEntry(n, key));
  return stored;
}

std::uint8_t u(char c) { return static_cast<std::uint8_t>(c); }
char c8(unsigned v) { return static_cast<char>(static_cast<std::uint8_t>(v)); }

TEST(DecodeTable, FollowsTheKeyRuleByteForByte) {
  // Stored bytes computed by hand: b = p + K + n, K becoming each stored byte, a blank adding
  // the step.
  const std::uint8_t k0 = kKeyConstant;
  const char b0 = c8(u('H') + k0 + 0u);
  const char b1 = c8(u('i') + u(b0) + 1u);
  // 0x59 + 0xA7 wraps to 0x00. The blank does not advance n, so '!' is stored as 0x21 + 0x00 + 2 =
  // 0x23.
  const std::uint8_t k2 = static_cast<std::uint8_t>(u(b1) + kKeyConstant);  // after a blank
  const char b2 = c8(u('!') + k2 + 2u);
  const char next = c8(u('x') + u(b2) + 0u);  // the next entry starts with the carried key
  Table t({std::string{b0, b1, ' ', b2}, std::string{next}});
  t.decode();
  EXPECT_EQ(t.at(0), "Hi!");
  EXPECT_EQ(t.at(1), "x");
}

TEST(DecodeTable, OnlyEmptyEntriesStayEmpty) {
  Table t({});
  t.decode();
  for (std::size_t k = 0; k < static_cast<std::size_t>(kTextCount); ++k) EXPECT_EQ(t.at(k), "");
}

TEST(DecodeTable, Escapes) {
  struct Case {
    std::string notation;
    std::string decoded;
  };
  // In "^^^" the first two line breaks merge into a plain '^'. The third then follows a '^' rather
  // than a line break, so it stays one.
  const Case cases[] = {
      {"^", "\n"},
      {"a^b", "a\nb"},
      {"^^", "^"},
      {"^^^", "^\n"},
      {"^`quoted^`", "\"quoted\""},
      {"^@", "VOLSUM  "},
      {"Usage: ^@[/k]", "Usage: VOLSUM  [/k]"},
      {"kept^|dropped", "kept"},
      {"^|", ""},
      {"a b", "a b"},
  };
  // Every stored byte becomes the next key, so a wrongly carried key would show in the first
  // letter of "after" and not in the rest.
  for (const Case& c : cases) {
    // Each case is followed by an entry that only decodes right if the key moved correctly.
    Table t(encodeAll({c.notation, "after"}));
    t.decode();
    EXPECT_EQ(t.at(0), c.decoded) << c.notation;
    EXPECT_EQ(t.at(1), "after") << c.notation;
  }
}

// Each name fills all eight characters, padded with blanks, because the decoder copies exactly
// eight without looking for an end.
TEST(DecodeTable, TheNameFieldOfEachProgram) {
  for (const char* name : {"VOLSUM  ", "VOLSUM16", "VOLSUMD "}) {
    Table t(encodeAll({"^@- tail", "next"}));
    t.decode(name);
    EXPECT_EQ(t.at(0), std::string(name) + "- tail");
    EXPECT_EQ(t.at(1), "next");
  }
}

// The dropped "^@" still makes the encoder append six blanks, which together move the key by 6 *
// 0xA7, or 0xEA modulo 256.
TEST(DecodeTable, TheKeyMovesOverTheSkippedRestOfAnEndedText) {
  // The part after the end marker holds blanks and bytes; the next entry must still decode.
  Table t(encodeAll({"short^|a long rest with blanks and ^@ escapes", "next entry"}));
  t.decode();
  EXPECT_EQ(t.at(0), "short");
  EXPECT_EQ(t.at(1), "next entry");
}

TEST(EncodeEntry, StoredFormsAvoidEndAndBlankAndLeaveRoomForTheName) {
  for (int i = 0; i < 2000; ++i) {
    std::string plain;
    // The characters run from ' ' to '~'. A '^' is always followed by 'k', 13 places on, so here
    // it only means a line break.
    for (int j = 0; j < 40; ++j) plain.push_back(static_cast<char>(' ' + (i * 7 + j * 13) % 95));
    std::uint8_t start = kKeyConstant;
    const std::string stored = encodeEntry(plain, start);
    Table t({stored});
    t.decode();
    // Whatever the text, the decoded form fits the bytes its stored form takes.
    EXPECT_LE(t.at(0).size(), stored.size()) << plain;
  }
  std::uint8_t k2 = kKeyConstant;
  // Four notation characters plus six blanks for each of the two names make at least 16 bytes.
  EXPECT_GE(encodeEntry("^@^@", k2).size(), 16u);
}

TEST(TextSource, RefusesMalformedLines) {
  struct Case {
    std::string content;
    std::string error;
  };
  std::string full;
  for (int n = 1; n <= kTextCount; ++n) full += std::to_string(n) + " \"\"\n";
  const Case cases[] = {
      {"1 \"\"\n3 \"\"\n", "t.txt:2: entry 3 out of order (expected 2)"},
      {"1 no quotes\n", "t.txt:1: the text must stand between two double quotes"},
      {"1 \"a\" x\n", "t.txt:1: nothing may follow the closing double quote"},
      {"x \"a\"\n", "t.txt:1: an entry starts with its number"},
      {"1 [2x] \"a\"\n", "t.txt:1: the storage size is written [bytes]"},
      {"1 \"\"\n", "t.txt:1: the table holds 1 entries, not 318"},
      {"1 \"a\tb\"\n", "t.txt:1: control character in the text"},
  };
  // Parsing stops at the first fault, so each case yields exactly one message.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(volsum::texts::parseTextSource(c.content, "t.txt", error).has_value());
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  EXPECT_TRUE(volsum::texts::parseTextSource(full, "t.txt", error).has_value()) << error;
}

TEST(TextTableSource, RoundTripsForEveryProgramName) {
  std::ifstream in(VOLSUM_TEXTS_FILE);
  ASSERT_TRUE(in) << "cannot read " << VOLSUM_TEXTS_FILE;
  std::stringstream content;
  content << in.rdbuf();
  std::string error;
  const auto entries = volsum::texts::parseTextSource(content.str(), "texts.txt", error);
  ASSERT_TRUE(entries) << error;
  std::vector<std::string> notations;
  for (const auto& e : *entries) notations.push_back(e.notation);
  for (const char* name : {"VOLSUM  ", "VOLSUM16", "VOLSUMD "}) {
    const auto stored = encodeAll(notations);
    // Decoding overwrites the storage, so each name needs a fresh table.
    Table t(stored);
    t.decode(name);
    for (std::size_t k = 0; k < notations.size(); ++k) {
      ASSERT_EQ(t.at(k), volsum::texts::testing::resolveNotation(notations[k], name))
          << "entry " << k + 1;
      // This is kMaxStored: the decoder reads at most 255 bytes, the last being the NUL.
      ASSERT_LE(stored[k].size(), 254u) << "entry " << k + 1;
      ASSERT_LE(t.at(k).size(), stored[k].size()) << "entry " << k + 1;
    }
  }
}

}  // namespace
