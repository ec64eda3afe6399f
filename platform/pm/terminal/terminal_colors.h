#pragma once
// Choosing the terminal colour nearest to an RGB value, and plain stand-ins for the drawing
// characters a terminal without UTF-8 cannot show.

#include "platform/pm/window_system/cell_grid.h"

namespace volsum::pm {

/// The colour number for `rgb` on a terminal with `colors` colours: the RGB itself for a
/// direct-colour terminal (2^24 colours or more), the nearest entry of the 256-colour cube
/// and grey ramp, of the 16 or of the 8 basic colours; -1 for a terminal without colours.
int terminalColor(Rgb rgb, int colors);

/// An ASCII character that stands for a drawing character (box lines, blocks, arrows);
/// other characters unchanged.
char32_t asciiFallback(char32_t ch);

}  // namespace volsum::pm
