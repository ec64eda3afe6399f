#pragma once
// Icons kept as text art (the format is described in resources/README.md).

#include <string>

#include "platform/pm/templates/dialog_template.h"

namespace volsum::resources::rc {

/// The bitmap array drawn in `content` (the file `file`). Throws SourceError
/// ("file:line: what is wrong") on a ragged row, an unknown character or a bad header.
pm::IconResource parseIconArt(const std::string& content, const std::string& file);

}  // namespace volsum::resources::rc
