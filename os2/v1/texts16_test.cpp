// VOLSUM16's text table: the same texts as VOLSUM's, with "VOLSUM16" in the program-name field.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/test_support.h"
#include "texts/program_texts.h"
#include "texts/text_codec.h"
#include "texts/text_source.h"

namespace {

// An independent reading of the plain notation: what a decoded entry must hold.
std::string resolve(const std::string& notation, const std::string& nameField) {
  std::string out;
  for (std::size_t i = 0; i < notation.size(); ++i) {
    if (notation[i] != volsum::texts::kEscape) {
      out += notation[i];
      continue;
    }
    const char next = i + 1 < notation.size() ? notation[i + 1] : '\0';
    if (next == volsum::texts::kEscape) {
      out += next;
    } else if (next == volsum::texts::kQuoteCompanion) {
      out += '"';
    } else if (next == volsum::texts::kNameCompanion) {
      out += nameField;
    } else if (next == volsum::texts::kEndCompanion) {
      // Leaves the loop, so whatever the notation holds after this mark is not part of the text.
      break;
    } else {
      // The escape alone is a line break when no known companion follows. The continue skips the
      // extra step below, so the next character is still read as text: escape then 'b' gives a
      // newline and 'b'.
      out += '\n';
      continue;
    }
    ++i;
  }
  return out;
}

TEST(Volsum16Texts, EveryEntryAsWrittenWithItsOwnName) {
  EXPECT_STREQ(programNameField, "VOLSUM16");
  volsum::testing::FreshSurvey fresh;  // decodes the table as start-up does
  std::ifstream in(std::string(VOLSUM_SOURCE_DIR) + "/texts/texts.txt");
  std::stringstream content;
  content << in.rdbuf();
  std::string error;
  const auto entries = volsum::texts::parseTextSource(content.str(), "texts.txt", error);
  ASSERT_TRUE(entries.has_value()) << error;
  // Must stop the test on a mismatch, because the loop below indexes the entries by numbers up to
  // kTextCount.
  ASSERT_EQ(entries->size(), static_cast<std::size_t>(kTextCount));
  int named = 0;
  for (int n = 1; n <= kTextCount; ++n) {
    // Texts count from 1, the vector from 0.
    const std::string& notation = (*entries)[static_cast<std::size_t>(n - 1)].notation;
    EXPECT_EQ(text(n), resolve(notation, "VOLSUM16")) << "entry " << n;
    if (notation.find("^@") != std::string::npos) ++named;
  }
  // Without an entry that holds the name field, the comparisons above would pass under any program
  // name.
  EXPECT_GT(named, 0);
  EXPECT_EQ(std::string(text(textid::kTitle)).substr(0, 8), "VOLSUM16");
}

}  // namespace
