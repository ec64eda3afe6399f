#pragma once
// The one fault a resource source can have: where it is and what is wrong.

#include <stdexcept>
#include <string>

namespace volsum::resources::rc {

/// A fault in a script or an icon source; what() is "file:line: what is wrong".
class SourceError : public std::runtime_error {
 public:
  SourceError(const std::string& file, int line, const std::string& message)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + message) {}
};

}  // namespace volsum::resources::rc
