#pragma once
// Small helpers shared by the DOS probes (not part of the program's interface).

#include <cstdint>

namespace volsum::dosprobe {

/// A text buffer of the program as the memory a segment register names.
inline std::uint8_t* memoryOf(char* text) { return reinterpret_cast<std::uint8_t*>(text); }
/// The DOS drive number (1 = A:) of drive index i (2 = C:).
inline std::uint16_t driveNumber(int i) { return static_cast<std::uint16_t>(i + 1); }

}  // namespace volsum::dosprobe
