#pragma once
// Golden texts: a screen or a listing compared with a file kept in the source tree.

#include <string>

namespace volsum::testing {

/// Compares text with the golden file at path (relative to the source
/// tree unless absolute); a difference fails
/// the calling test, naming the first row that differs and showing the whole text. With
/// VOLSUM_UPDATE_GOLDEN=1 it writes the file anew instead (read the change before committing).
void expectGolden(const std::string& path, const std::string& text);

}  // namespace volsum::testing
