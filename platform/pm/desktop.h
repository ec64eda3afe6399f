#pragma once
// Text the desktop shows behind the windows (for example which host volume each drive letter
// stands for), one line per row from the top left.

#include <string>
#include <vector>

namespace volsum::pm {

/// Replaces the desktop's lines (UTF-8; characters that are not printable show as '?').
void setDesktopLines(std::vector<std::string> lines);
/// The desktop's lines.
const std::vector<std::string>& desktopLines();

}  // namespace volsum::pm
