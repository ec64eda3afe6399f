#include "platform/pm/window_system/desktop_lines.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/pm/window_system/desktop.h"
#include "platform/pm/window_system/shell.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {
namespace {

// A stretch narrower than this only takes a line that fits it whole: a shorter cut would not
// even show a whole mount point.
constexpr int kShortestCut = 16;

std::vector<std::vector<bool>> coveredCells(System& system, int cols, int rows) {
  std::vector<std::vector<bool>> covered(static_cast<std::size_t>(rows),
                                         std::vector<bool>(static_cast<std::size_t>(cols)));
  auto cover = [&](const CellRect& r) {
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

// Where one line goes: a row and the cells [start, end) of it.
struct Place {
  int row;
  int start;
  int end;
};

// Places texts in order into the free stretches of the desktop's rows, as many as fit; the
// last one is placed only whole when lastWhole.
std::vector<Place> place(const std::vector<std::vector<bool>>& covered, int cols,
                         const std::vector<std::u32string>& texts, bool lastWhole) {
  std::vector<Place> places;
  const int rows = static_cast<int>(covered.size());
  for (int row = 0; row < rows && places.size() < texts.size(); ++row) {
    const std::vector<bool>& used = covered[static_cast<std::size_t>(row)];
    int col = 0;
    while (col < cols && places.size() < texts.size()) {
      if (used[static_cast<std::size_t>(col)]) {
        ++col;
        continue;
      }
      int end = col;
      while (end < cols && !used[static_cast<std::size_t>(end)]) ++end;
      const std::u32string& chars = texts[places.size()];
      const int length = static_cast<int>(chars.size());
      // One blank between a window and the text, unless the stretch starts at the edge.
      const int start = col == 0 ? 0 : std::min(col + 1, end);
      const bool last = places.size() + 1 == texts.size();
      const bool fits =
          last && lastWhole ? end - start >= length : end - col >= std::min(length, kShortestCut);
      if (fits) places.push_back(Place{row, start, end});
      col = end;
    }
  }
  return places;
}

std::string& moreCommand() {
  static std::string command;
  return command;
}

std::u32string moreLine(std::size_t count) {
  std::u32string line = U"\u2026 and ";
  for (char c : std::to_string(count)) line += static_cast<char32_t>(c);
  line += U" more";
  if (!moreCommand().empty()) {
    line += U" (";
    for (char c : moreCommand()) line += static_cast<char32_t>(static_cast<unsigned char>(c));
    line += U")";
  }
  return line;
}

}  // namespace

void setDesktopMoreCommand(std::string command) { moreCommand() = std::move(command); }

void drawDesktopLines(System& system) {
  // A notice (a machine refused at Refresh) goes first: when not every line fits, the cut takes
  // the map's last lines, never the notice that says why the figures are old.
  std::vector<std::string> lines = desktopNotice();
  const std::vector<std::string>& map = desktopLines();
  lines.insert(lines.end(), map.begin(), map.end());
  if (lines.empty()) return;
  int cols = system.screenCols(), rows = system.desktopRows();
  std::vector<std::vector<bool>> covered = coveredCells(system, cols, rows);
  std::vector<std::u32string> texts;
  texts.reserve(lines.size());
  for (const std::string& line : lines) texts.push_back(decodeText(line));
  std::vector<Place> places = place(covered, cols, texts, false);
  if (places.size() < texts.size()) {
    // Not every line fits: the last places go to fewer lines and a last one saying how many
    // more there are and where to see them, placed whole.
    for (std::size_t kept = places.size();; --kept) {
      std::vector<std::u32string> shown(texts.begin(),
                                        texts.begin() + static_cast<std::ptrdiff_t>(kept));
      shown.push_back(moreLine(texts.size() - kept));
      std::vector<Place> tried = place(covered, cols, shown, true);
      if (tried.size() == shown.size()) {
        texts = std::move(shown);
        places = std::move(tried);
        break;
      }
      if (kept == 0) break;  // not even the note fits: the lines that fit stand alone
    }
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    const std::u32string& chars = texts[i];
    for (int k = 0; p.start + k < p.end && k < static_cast<int>(chars.size()); ++k) {
      system.grid().set(p.start + k, p.row,
                        Cell{chars[static_cast<std::size_t>(k)], kWhite, kDesktopColor});
    }
  }
}

}  // namespace volsum::pm
