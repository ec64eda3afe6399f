/*
 * Turns the plain text source into a list of entries, checking each line as it is read. The first
 * fault ends the parse with a message that where prefixes with name and line, and the entries
 * gathered so far are dropped. A list is returned only if its numbers run from 1 to kTextCount
 * without a gap.
 */
#include "texts/text_source.h"

#include <charconv>
#include <sstream>

#include "texts/text_table.h"

namespace volsum::texts {

namespace {

std::string where(const std::string& name, int line) {
  return name + ":" + std::to_string(line) + ": ";
}

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<SourceEntry>> parseTextSource(const std::string& content,
                                                        const std::string& name,
                                                        std::string& error) {
  std::vector<SourceEntry> entries;
  std::istringstream in(content);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Skipped lines have already been counted, so messages give the true line number.
    if (line.empty() || line[0] == '#') continue;
    const auto open = line.find('"');
    // Searching from the end lets the text itself hold quotes: "a"b" yields a"b.
    const auto close = line.rfind('"');
    if (open == std::string::npos || close == open) {
      error = where(name, lineNo) + "the text must stand between two double quotes";
      return std::nullopt;
    }
    if (close + 1 != line.size()) {
      error = where(name, lineNo) + "nothing may follow the closing double quote";
      return std::nullopt;
    }
    std::istringstream head(line.substr(0, open));
    std::string number;
    std::string storage;
    std::string extra;
    // Words that are absent leave their strings empty, so a line without a size keeps storage at
    // 0.
    head >> number >> storage >> extra;
    SourceEntry entry;
    if (!allDigits(number)) {
      error = where(name, lineNo) + "an entry starts with its number";
      return std::nullopt;
    }
    entry.number = std::stoi(number);
    if (entry.number != static_cast<int>(entries.size()) + 1) {
      error = where(name, lineNo) + "entry " + number + " out of order (expected " +
              std::to_string(entries.size() + 1) + ")";
      return std::nullopt;
    }
    if (!storage.empty()) {
      // Three characters are the least that hold a digit, as in [8]; testing this first keeps
      // size() - 2 from wrapping.
      if (storage.size() < 3 || storage.front() != '[' || storage.back() != ']' ||
          !allDigits(storage.substr(1, storage.size() - 2)) || !extra.empty()) {
        error = where(name, lineNo) + "the storage size is written [bytes]";
        return std::nullopt;
      }
      entry.storage = static_cast<std::size_t>(std::stoul(storage.substr(1, storage.size() - 2)));
    }
    entry.notation = line.substr(open + 1, close - open - 1);
    for (char c : entry.notation) {
      // Unsigned, so that bytes from 0x80 up pass instead of comparing as negative.
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) {
        error = where(name, lineNo) + "control character in the text";
        return std::nullopt;
      }
    }
    entries.push_back(std::move(entry));
  }
  // Only known after the last line, so the message carries the number of the last line read.
  if (entries.size() != static_cast<std::size_t>(kTextCount)) {
    error = where(name, lineNo) + "the table holds " + std::to_string(entries.size()) +
            " entries, not " + std::to_string(kTextCount);
    return std::nullopt;
  }
  return entries;
}

}  // namespace volsum::texts
