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
/// Replaces the desktop's notice: lines a user must see (a file refused), after the desktop's
/// lines on a screen of cells, and on a desktop of windows in a strip at the bottom of the
/// program's window while there are any (code-page text; empty: no notice).
void setDesktopNotice(std::vector<std::string> lines);
const std::vector<std::string>& desktopNotice();

}  // namespace volsum::pm
