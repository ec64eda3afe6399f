#include "platform/pm/terminal/terminal_colors.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace volsum::pm {
namespace {

// The usual default palette of the 16 basic terminal colours.
constexpr Rgb kBasic[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                            {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                            {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                            {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

constexpr int kCube[6] = {0, 95, 135, 175, 215, 255};

long distance(Rgb a, Rgb b) {
  long dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

Rgb paletteEntry(int index) {
  if (index < 16) return kBasic[index];
  if (index < 232) {
    int i = index - 16;
    return Rgb{static_cast<std::uint8_t>(kCube[i / 36]),
               static_cast<std::uint8_t>(kCube[(i / 6) % 6]),
               static_cast<std::uint8_t>(kCube[i % 6])};
  }
  auto level = static_cast<std::uint8_t>(8 + 10 * (index - 232));
  return Rgb{level, level, level};
}

int nearest(Rgb rgb, int first, int last) {
  int best = first;
  long bestDistance = distance(rgb, paletteEntry(first));
  for (int i = first + 1; i <= last; ++i) {
    long d = distance(rgb, paletteEntry(i));
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int searchPalette(Rgb rgb, int colors) {
  if (colors >= 256) return nearest(rgb, 16, 255);
  if (colors >= 16) return nearest(rgb, 0, 15);
  return nearest(rgb, 0, 7);
}

/// The answers found so far: a screen uses a handful of colours, and every cell asks for two.
/// Direct-mapped by colour; an entry holds the colour, the palette size and the answer.
struct CachedColor {
  std::uint32_t rgb = 0;
  int colors = 0;  ///< 0: the entry is empty (a terminal without colours never searches)
  int index = 0;
};
constexpr std::size_t kCachedColors = 64;  // the top 6 bits of a 32-bit hash pick one
// The programs paint from one thread only.
std::array<CachedColor, kCachedColors> gCache{};

}  // namespace

int terminalColor(Rgb rgb, int colors) {
  const std::uint32_t packed = (std::uint32_t{rgb.r} << 16) | (std::uint32_t{rgb.g} << 8) | rgb.b;
  if (colors >= 0x1000000) return static_cast<int>(packed);
  if (colors < 8) return -1;
  CachedColor& entry = gCache[(packed * 0x9E3779B1u) >> 26];
  if (entry.colors != colors || entry.rgb != packed) {
    entry = CachedColor{packed, colors, searchPalette(rgb, colors)};
  }
  return entry.index;
}

char32_t asciiFallback(char32_t ch) {
  switch (ch) {
    case U'─':
      return U'-';
    case U'│':
      return U'|';
    case U'┌':
    case U'┐':
    case U'└':
    case U'┘':
    case U'├':
    case U'┤':
      return U'+';
    case U'≡':
      return U'=';
    case U'░':
    case U'▒':
      return U':';
    case U'█':
    case U'▀':
    case U'▄':
      return U'#';
    case U'▲':
      return U'^';
    case U'▼':
      return U'v';
    case U'◄':
      return U'<';
    case U'►':
      return U'>';
    case U'\u2026':  // an ellipsis in one cell
      return U'~';
    default:
      // Tick marks by length: short, middle, long.
      if (ch >= U'▁' && ch <= U'▇') return ch <= U'▂' ? U'.' : ch == U'▃' ? U':' : U'|';
      return ch < 0x80 ? ch : U'?';
  }
}

}  // namespace volsum::pm
