/*
 * Moves screenshots between PNG files and packed 8-bit RGB buffers through libpng's simplified
 * API, and counts the 8 x 8 blocks in which two such buffers differ. Reading and writing share one
 * layout, three bytes a pixel with no row padding, which the comparison's index arithmetic relies
 * on.
 */
#include "tests/x11/rgb_image.h"

#include <png.h>

#include <cstdlib>

namespace volsum::x11test {

bool readPng(const std::string& path, RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return false;
  // Set before the buffer is sized: PNG_IMAGE_SIZE depends on the format, and libpng converts the
  // file's pixels to it.
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
  // A failure here leaves `image` with its new size and perhaps partial pixels.
  const bool ok = png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

bool writePng(const std::string& path, const RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

ImageDifference compareImages(const RgbImage& expected, const RgbImage& actual, int fuzz) {
  ImageDifference d;
  d.marked = actual;
  if (expected.width != actual.width || expected.height != actual.height) {
    // One more than equal sizes could yield: 765 x 278 gives 96 * 35 + 1 = 3361. The picture stays
    // untinted.
    d.blocks = (actual.width / 8 + 1) * (actual.height / 8 + 1) + 1;
    return d;
  }
  constexpr int kBlock = 8;
  for (int by = 0; by < actual.height; by += kBlock) {
    for (int bx = 0; bx < actual.width; bx += kBlock) {
      int far = 0;
      for (int y = by; y < by + kBlock && y < actual.height; ++y) {
        for (int x = bx; x < bx + kBlock && x < actual.width; ++x) {
          const std::size_t i =
              (static_cast<std::size_t>(y) * static_cast<std::size_t>(actual.width) +
               static_cast<std::size_t>(x)) *
              3;
          for (std::size_t c = 0; c < 3; ++c) {
            if (std::abs(expected.pixels[i + c] - actual.pixels[i + c]) > fuzz) {
              ++far;
              // A pixel counts once, however many channels are off.
              break;
            }
          }
        }
      }
      if (far <= 2) continue;
      ++d.blocks;
      for (int y = by; y < by + kBlock && y < actual.height; ++y) {
        for (int x = bx; x < bx + kBlock && x < actual.width; ++x) {
          const std::size_t i =
              (static_cast<std::size_t>(y) * static_cast<std::size_t>(actual.width) +
               static_cast<std::size_t>(x)) *
              3;
          // Cannot overflow: 255 becomes 255, 0 becomes 128.
          d.marked.pixels[i] = static_cast<std::uint8_t>(128 + d.marked.pixels[i] / 2);
          d.marked.pixels[i + 1] = static_cast<std::uint8_t>(d.marked.pixels[i + 1] / 3);
          d.marked.pixels[i + 2] = static_cast<std::uint8_t>(d.marked.pixels[i + 2] / 3);
        }
      }
    }
  }
  return d;
}

}  // namespace volsum::x11test
