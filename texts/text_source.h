#pragma once
// The plain source of the text table (texts/texts.txt): one line per entry, in table order.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace volsum::texts {

/// One entry of the source: its notation (escapes unresolved) and its storage size (0: the
/// size its stored form needs).
struct SourceEntry {
  int number = 0;
  std::size_t storage = 0;
  std::string notation;
};

/// Parses the source text. On a fault returns nullopt and sets error to
/// "NAME:LINE: what is wrong".
std::optional<std::vector<SourceEntry>> parseTextSource(const std::string& content,
                                                        const std::string& name,
                                                        std::string& error);

}  // namespace volsum::texts
