#pragma once
// PC attribute colours and the terminal's colour numbers: the two orders differ (PC 1 is blue,
// 4 red, 6 brown; the terminal's 1 is red, 4 blue, 3 yellow-brown).

#include <cstdint>

namespace volsum::dos {

/// The terminal colour (0 … 7, setaf/setab order) of the PC colour's low three bits.
int terminalColourOf(int pcColour);
/// Whether a PC text colour is one of the bright ones (8 … 15: yellow is bright brown).
inline bool isBrightColour(int pcColour) { return (pcColour & 8) != 0; }

}  // namespace volsum::dos
