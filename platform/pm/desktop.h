#pragma once
// Text the desktop shows behind the windows (for example which host volume each drive letter
// stands for), one line per row from the top left.

#include <string>
#include <vector>

namespace volsum::pm {

/// Replaces the desktop's lines (code-page text, as the program's other texts; characters that
/// are not printable show as '?').
void setDesktopLines(std::vector<std::string> lines);
/// The command that shows every line (ASCII): when the lines do not all fit, the last place
/// says "… and N more (command)"; without a command, "… and N more".
void setDesktopMoreCommand(std::string command);
/// The desktop's lines.
const std::vector<std::string>& desktopLines();

}  // namespace volsum::pm
