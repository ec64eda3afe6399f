#pragma once
// Parsing a resource script for one program (the format is described in resources/README.md).

#include <functional>
#include <string>

#include "resources/rc_model.h"

namespace volsum::resources::rc {

/// The programs a script's conditional parts can name.
bool isKnownProgram(const std::string& program);

/// Reads the icon source a POINTER line names (the path as written in the script).
using IconLoader = std::function<pm::IconResource(const std::string& path)>;

/// Parses `content` (the script file `file`) for `program`. Throws SourceError
/// ("file:line: what is wrong") on the first fault.
Script parseScript(const std::string& content, const std::string& file, const std::string& program,
                   const IconLoader& loadIcon);

}  // namespace volsum::resources::rc
