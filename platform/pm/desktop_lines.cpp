/*
 * Writes the desktop's text lines into cells that no shown window or icon slot covers. Each call
 * builds a fresh map of the covered cells, then walks the rows from the top and the free stretches
 * of each row from the left. A line too long for a stretch waits for a later one, holding back
 * those after it, so the order is kept.
 */
#include "platform/pm/desktop_lines.h"

#include <algorithm>
#include <vector>

#include "platform/pm/desktop.h"
#include "platform/pm/shell.h"
#include "platform/pm/system_colors.h"

namespace volsum::pm {
namespace {

// A stretch narrower than this only takes a line that fits it whole: a shorter cut would not
// even show a whole mount point.
constexpr int kShortestCut = 16;

std::vector<std::vector<bool>> coveredCells(System& system, int cols, int rows) {
  std::vector<std::vector<bool>> covered(static_cast<std::size_t>(rows),
                                         std::vector<bool>(static_cast<std::size_t>(cols)));
  auto cover = [&](const CellRect& r) {
    // Clipping keeps the indexes below inside the map when a window lies partly off the screen.
    CellRect c = r.intersect(CellRect{0, 0, cols, rows});
    for (int row = c.row0; row < c.row1; ++row) {
      for (int col = c.col0; col < c.col1; ++col) {
        covered[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = true;
      }
    }
  };
  for (HWND top : system.topLevels()) {
    Window* w = system.window(top);
    if (w != nullptr && (w->style & WS_VISIBLE) != 0 && (w->style & WS_MINIMIZED) == 0) {
      cover(system.cellRect(top));
    }
  }
  for (int i = 0; i < static_cast<int>(system.iconSlots().size()); ++i) {
    cover(iconSlotRect(system, i));
  }
  return covered;
}

}  // namespace

void drawDesktopLines(System& system) {
  const std::vector<std::string>& lines = desktopLines();
  if (lines.empty()) return;
  int cols = system.screenCols(), rows = system.desktopRows();
  std::vector<std::vector<bool>> covered = coveredCells(system, cols, rows);
  std::size_t next = 0;
  for (int row = 0; row < rows && next < lines.size(); ++row) {
    const std::vector<bool>& used = covered[static_cast<std::size_t>(row)];
    int col = 0;
    while (col < cols && next < lines.size()) {
      if (used[static_cast<std::size_t>(col)]) {
        ++col;
        continue;
      }
      int end = col;
      while (end < cols && !used[static_cast<std::size_t>(end)]) ++end;
      std::u32string chars = decodeText(lines[next]);
      int width = end - col;
      // A 40-character line meeting the free columns 30 to 49 passes with width 20 and starts at
      // column 31, so its first 19 characters show.
      if (width >= std::min(static_cast<int>(chars.size()), kShortestCut)) {
        // One blank between a window and the text, unless the stretch starts at the edge.
        int start = col == 0 ? 0 : std::min(col + 1, end);
        for (int k = 0; start + k < end && k < static_cast<int>(chars.size()); ++k) {
          system.grid().set(start + k, row,
                            Cell{chars[static_cast<std::size_t>(k)], kWhite, kDesktopColor});
        }
        ++next;
      }
      // Skips the stretch whether or not it took a line, so the loop ends and a stretch holds at
      // most one line.
      col = end;
    }
  }
}

}  // namespace volsum::pm
