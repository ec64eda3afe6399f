// Build step: draws the desktop icon of one size from the program's icon art as a PNG file.
//   volsum_icon_png ICON_ART SIZE OUTPUT.png
// The art holds pixel images of 32 x 32 and 40 x 40 (and one for displays whose pixels are
// taller than wide, which a desktop never wants). Every size is made from one of the two square
// images without inventing colours: enlarged by a whole factor (each pixel a square block), taken
// as it is, or halved by keeping the darkest pixel of each 2 x 2 block (keeping one of four
// pixels in a fixed place would lose either the drive's top edge or its bottom line, both one
// pixel high); what is left over is a transparent margin around the centred picture.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/icon_art.h"
#include "resources/rc_error.h"

namespace {

using volsum::pm::IconImage;

/// How one size is drawn: from which square image, halved or enlarged by which factor.
struct SizeRule {
  unsigned size;
  unsigned source;  ///< the side of the square image it comes from
  bool halve;       ///< 2 x 2 blocks to their darkest pixel
  unsigned factor;  ///< then each pixel a factor x factor block
};

constexpr SizeRule kRules[] = {
    {16, 32, true, 1},  {24, 40, true, 1},   {32, 32, false, 1},  {48, 40, false, 1},
    {64, 32, false, 2}, {128, 32, false, 4}, {256, 32, false, 8},
};

int fail(const std::string& message) {
  std::fprintf(stderr, "volsum_icon_png: %s\n", message.c_str());
  return 1;
}

/// A picture as palette indices, IconImage::kTransparent where nothing is drawn.
struct Picture {
  unsigned side = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(unsigned x, unsigned y) const { return pixels[y * side + x]; }
};

unsigned brightness(std::uint32_t rgb) {
  // Weighted as the eye sees it (ITU-R BT.601), times 1000.
  return 299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF);
}

Picture halved(const Picture& from, const std::vector<std::uint32_t>& palette) {
  Picture to;
  to.side = from.side / 2;
  to.pixels.assign(static_cast<std::size_t>(to.side) * to.side, IconImage::kTransparent);
  for (unsigned y = 0; y < to.side; ++y) {
    for (unsigned x = 0; x < to.side; ++x) {
      std::uint8_t best = IconImage::kTransparent;
      for (unsigned dy = 0; dy < 2; ++dy) {
        for (unsigned dx = 0; dx < 2; ++dx) {
          const std::uint8_t p = from.at(2 * x + dx, 2 * y + dy);
          if (p == IconImage::kTransparent) continue;
          if (best == IconImage::kTransparent ||
              brightness(palette[p]) < brightness(palette[best])) {
            best = p;
          }
        }
      }
      to.pixels[y * to.side + x] = best;
    }
  }
  return to;
}

Picture placed(const Picture& from, unsigned factor, unsigned side) {
  Picture to;
  to.side = side;
  to.pixels.assign(static_cast<std::size_t>(side) * side, IconImage::kTransparent);
  const unsigned margin = (side - from.side * factor) / 2;
  for (unsigned y = 0; y < from.side * factor; ++y) {
    for (unsigned x = 0; x < from.side * factor; ++x) {
      to.pixels[(margin + y) * side + margin + x] = from.at(x / factor, y / factor);
    }
  }
  return to;
}

bool writePng(const std::string& name, const Picture& picture,
              const std::vector<std::uint32_t>& palette) {
  // The art's colours, then one more entry for transparency (the only one with alpha 0).
  std::vector<png_byte> colours;
  for (std::uint32_t rgb : palette) {
    colours.insert(colours.end(),
                   {static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                    static_cast<png_byte>(rgb), 255});
  }
  const auto clear = static_cast<png_byte>(palette.size());
  colours.insert(colours.end(), {0, 0, 0, 0});
  std::vector<png_byte> indices(picture.pixels.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const std::uint8_t p = picture.pixels[i];
    indices[i] = p == IconImage::kTransparent ? clear : p;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = picture.side;
  png.height = picture.side;
  png.format = PNG_FORMAT_RGBA_COLORMAP;
  png.colormap_entries = static_cast<png_uint_32>(palette.size() + 1);
  return png_image_write_to_file(&png, name.c_str(), 0, indices.data(), 0, colours.data()) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: volsum_icon_png ICON_ART SIZE OUTPUT.png");
  const std::string artName = argv[1];
  const std::string sizeText = argv[2];
  const std::string outputName = argv[3];
  const SizeRule* rule = nullptr;
  for (const SizeRule& r : kRules) {
    if (std::to_string(r.size) == sizeText) rule = &r;
  }
  if (!rule) return fail("no rule for size " + sizeText + " (16 24 32 48 64 128 256)");
  std::remove(outputName.c_str());  // a failed run leaves no stale output behind

  std::ifstream in(artName, std::ios::binary);
  if (!in) return fail("cannot read " + artName);
  std::stringstream content;
  content << in.rdbuf();
  volsum::pm::IconResource icon;
  try {
    icon = volsum::resources::rc::parseIconArt(content.str(), artName);
  } catch (const volsum::resources::rc::SourceError& e) {
    return fail(e.what());
  }
  // The square image of the wanted side drawn for square pixels: for any display, or for the
  // 1024 x 768 one.
  const IconImage* source = nullptr;
  for (const IconImage& image : icon.images) {
    const bool squarePixels = image.displayCx == 0 || image.displayCx * 3 == image.displayCy * 4;
    if (image.cx == rule->source && image.cy == rule->source && squarePixels) source = &image;
  }
  if (!source) {
    return fail(artName + " has no " + std::to_string(rule->source) + " x " +
                std::to_string(rule->source) + " image for square pixels");
  }
  Picture picture;
  picture.side = source->cx;
  picture.pixels = source->pixels;
  if (rule->halve) picture = halved(picture, source->palette);
  picture = placed(picture, rule->factor, rule->size);
  if (!writePng(outputName, picture, source->palette)) return fail("cannot write " + outputName);
  return 0;
}
