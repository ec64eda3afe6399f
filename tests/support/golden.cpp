/*
 * Compares a text byte for byte with a stored file, or rewrites that file when the environment
 * asks for it. The comparison of the whole texts decides the outcome. Only when they differ are
 * both split into rows, to find the one to report.
 */
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace volsum::testing {
namespace {

// getline drops the line breaks, so "a\nb" and "a\nb\n" both give two rows; a missing last break
// has to be told apart by the caller.
std::vector<std::string> rowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

}  // namespace

void expectGolden(const std::string& path, const std::string& text) {
  const std::string file =
      path.starts_with('/') ? path : std::string(VOLSUM_SOURCE_DIR) + "/" + path;
  const char* update = std::getenv("VOLSUM_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  // A fatal failure returns from this function only; the calling test goes on.
  ASSERT_TRUE(in.good()) << "no golden file " << path << " (VOLSUM_UPDATE_GOLDEN=1 writes it)";
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text == golden) return;
  const std::vector<std::string> got = rowsOf(text);
  const std::vector<std::string> want = rowsOf(golden);
  // Ends at the first unequal row or at the end of the shorter text: rows {a} against {a, b} give
  // 1, and the side without a row 1 is shown as missing.
  std::size_t row = 0;
  while (row < got.size() && row < want.size() && got[row] == want[row]) ++row;
  const auto shown = [row](const std::vector<std::string>& rows) {
    return row < rows.size() ? "\"" + rows[row] + "\"" : std::string("(no such row)");
  };
  // The texts differ although their rows agree in number and content, which leaves only the final
  // line break.
  if (got.size() == want.size() && row == got.size()) {
    ADD_FAILURE() << "differs from " << path << " only in the line break at its end";
    return;
  }
  ADD_FAILURE() << "differs from " << path << " first in row " << row
                << " (from 0):\n  got:  " << shown(got) << "\n  want: " << shown(want)
                << "\nwhole text:\n"
                << text;
}

}  // namespace volsum::testing
