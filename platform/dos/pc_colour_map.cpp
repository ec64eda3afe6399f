#include "platform/dos/pc_colour_map.h"

namespace volsum::dos {

int terminalColourOf(int pcColour) {
  // PC: black, blue, green, cyan, red, magenta, brown, light grey.
  // Terminal: black, red, green, yellow, blue, magenta, cyan, white.
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[pcColour & 7];
}

}  // namespace volsum::dos
