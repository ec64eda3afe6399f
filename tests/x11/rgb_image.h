#pragma once
// Screenshots as plain RGB pictures: read and written as PNG, compared with a tolerance for
// font rasterisation.

#include <cstdint>
#include <string>
#include <vector>

namespace volsum::x11test {

/// A picture of width x height pixels, three bytes (R, G, B) each, rows from the top.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

/// Reads a PNG file; false when it is missing or unreadable.
bool readPng(const std::string& path, RgbImage& image);
/// Writes a PNG file; false on failure.
bool writePng(const std::string& path, const RgbImage& image);

/// How two pictures of one size differ: the 8 x 8 blocks in which more than two pixels are
/// further apart than `fuzz` (0-255) in a channel, and the second picture with those blocks
/// tinted red. Pictures of different sizes differ everywhere.
struct ImageDifference {
  int blocks = 0;
  RgbImage marked;
};
ImageDifference compareImages(const RgbImage& expected, const RgbImage& actual, int fuzz);

}  // namespace volsum::x11test
