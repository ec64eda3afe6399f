#pragma once
#include "core/big_size.h"
#include "texts/program.h"

inline namespace VOLSUM_PROGRAM {

class SizeCalculator;

/// Writes value in unit mode ('B' bytes, 'K' thousands, 'M' millions: the last 3 or 6 digits
/// dropped) as right-justified decimal text of 19, 16 or 13 characters into text (at least 20
/// bytes). A count below one unit ends in the digit 0.
void formatSize(SizeCalculator& calc, const BigSize* value, char mode, char* text);

/// The text of a size cell for a count of zero, or below one unit.
inline constexpr char kUnknownCell[] = "      Unknown";

}  // namespace VOLSUM_PROGRAM
