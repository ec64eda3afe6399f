// The desktop icons drawn at build time, read back as PNG and held against the icon art read
// here on its own (a palette of characters, images of rows): each size is the art's pixels,
// enlarged by a whole factor, as it is or halved, never a blend of them.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kClear = 0xFF000000;  // a transparent pixel (no art colour has alpha)

/// A square picture, one 0x00RRGGBB per pixel or kClear, rows from the top.
struct Picture {
  int side = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * side + x)]; }
};

struct Art {
  std::map<char, std::uint32_t> palette;
  std::map<std::string, Picture> images;  // by their IMAGE line, e.g. "IMAGE 32,32 DISPLAY ANY"
};

Art readArt(const std::string& path) {
  std::ifstream in(path);
  Art art;
  std::string line, image;
  bool inPalette = false;
  Picture picture;
  while (std::getline(in, line)) {
    if (line == "PALETTE") {
      inPalette = true;
    } else if (line == "END") {
      if (!image.empty()) art.images[image] = picture;
      inPalette = false;
      image.clear();
    } else if (inPalette) {
      unsigned r = 0, g = 0, b = 0;
      char c = 0;
      std::istringstream fields(line);
      char comma = 0;
      fields >> c >> r >> comma >> g >> comma >> b;
      art.palette[c] = r << 16 | g << 8 | b;
    } else if (line.rfind("IMAGE ", 0) == 0) {
      image = line;
      picture = Picture{};
    } else if (!image.empty()) {
      picture.side = static_cast<int>(line.size());
      for (char c : line) picture.pixels.push_back(c == '.' ? kClear : art.palette.at(c));
    }
  }
  return art;
}

Picture readIcon(int size) {
  const std::string path = std::string(VOLSUM_ICON_DIR) + "/" + std::to_string(size) + "x" +
                           std::to_string(size) + "/volsum.png";
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    ADD_FAILURE() << "cannot read " << path;
    return picture;
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << "cannot decode " << path;
    return picture;
  }
  EXPECT_EQ(png.width, static_cast<unsigned>(size)) << path;
  EXPECT_EQ(png.height, static_cast<unsigned>(size)) << path;
  picture.side = static_cast<int>(png.width);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    EXPECT_TRUE(rgba[i + 3] == 0 || rgba[i + 3] == 255) << path << ": half-transparent pixel";
    picture.pixels.push_back(rgba[i + 3] == 0 ? kClear
                                              : std::uint32_t{rgba[i]} << 16 |
                                                    std::uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]);
  }
  return picture;
}

class Icons : public ::testing::Test {
 protected:
  Art art = readArt(std::string(VOLSUM_SOURCE_DIR) + "/resources/icon256.txt");
  const Picture& image32() { return art.images.at("IMAGE 32,32 DISPLAY ANY"); }
  const Picture& image40() { return art.images.at("IMAGE 40,40 DISPLAY 1024,768"); }
};

TEST_F(Icons, EveryPixelIsAColourOfTheArt) {
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const Picture icon = readIcon(size);
    int strange = 0;
    for (std::uint32_t p : icon.pixels) {
      bool known = p == kClear;
      for (const auto& [c, rgb] : art.palette) known = known || p == rgb;
      strange += known ? 0 : 1;
    }
    EXPECT_EQ(strange, 0) << size << " x " << size << ": pixels of a colour the art has not";
  }
}

// 32 is the 32 x 32 image; 64, 128 and 256 are it with each pixel a square block; 48 is the
// 40 x 40 image in a transparent margin of 4.
TEST_F(Icons, WholeMultiplesAreTheArtEnlarged) {
  struct Case {
    int size;
    const Picture* source;
    int factor, margin;
  };
  for (const Case& c :
       {Case{32, &image32(), 1, 0}, Case{64, &image32(), 2, 0}, Case{128, &image32(), 4, 0},
        Case{256, &image32(), 8, 0}, Case{48, &image40(), 1, 4}}) {
    const Picture icon = readIcon(c.size);
    ASSERT_EQ(icon.side, c.size);
    int wrong = 0;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const int sx = (x - c.margin) / c.factor, sy = (y - c.margin) / c.factor;
        const bool inside =
            x >= c.margin && y >= c.margin && sx < c.source->side && sy < c.source->side;
        const std::uint32_t want = inside ? c.source->at(sx, sy) : kClear;
        wrong += icon.at(x, y) == want ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0) << c.size << " x " << c.size << ": pixels that are not the art's";
  }
}

// 16 is the 32 x 32 image halved, 24 the 40 x 40 one halved in a margin of 2: each pixel is one
// of its 2 x 2 block's, and the drive keeps its outline, the dark frame of the 32 image, on
// every side (the top edge and the bottom line are one pixel high there).
TEST_F(Icons, HalvedSizesKeepTheirPixelsAndTheOutline) {
  struct Case {
    int size;
    const Picture* source;
    int margin;
  };
  for (const Case& c : {Case{16, &image32(), 0}, Case{24, &image40(), 2}}) {
    const Picture icon = readIcon(c.size);
    ASSERT_EQ(icon.side, c.size);
    const std::uint32_t outline = art.palette.at('K');
    int foreign = 0;
    int top = c.size, bottom = -1;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const std::uint32_t p = icon.at(x, y);
        const int sx = 2 * (x - c.margin), sy = 2 * (y - c.margin);
        bool fromBlock = false;
        if (x >= c.margin && y >= c.margin && sx < c.source->side && sy < c.source->side) {
          for (int d = 0; d < 4; ++d)
            fromBlock = fromBlock || c.source->at(sx + d % 2, sy + d / 2) == p;
        } else {
          fromBlock = p == kClear;
        }
        foreign += fromBlock ? 0 : 1;
        if (p == outline) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    EXPECT_EQ(foreign, 0) << c.size << ": pixels not taken from their block";
    ASSERT_LT(top, bottom) << c.size << ": no outline";
    // The frame: its top row and bottom row are outline from the left side to the right.
    for (int y : {top, bottom}) {
      int first = -1, last = -1;
      for (int x = 0; x < c.size; ++x) {
        if (icon.at(x, y) == outline) {
          if (first < 0) first = x;
          last = x;
        }
      }
      for (int x = first; x <= last; ++x) {
        EXPECT_EQ(icon.at(x, y), outline)
            << c.size << ": a gap in the outline at " << x << "," << y;
      }
      EXPECT_GE(last - first, c.size / 2) << c.size << ": the outline's row " << y << " is short";
    }
    // Its sides: the outermost drawn column on each side is outline from top to bottom.
    for (int y = top + (c.size == 16 ? 2 : 3); y <= bottom; ++y) {
      int first = -1, last = -1;
      for (int x = 0; x < c.size; ++x) {
        if (icon.at(x, y) != kClear) {
          if (first < 0) first = x;
          last = x;
        }
      }
      EXPECT_EQ(icon.at(first, y), outline) << c.size << ": the left side is open in row " << y;
      EXPECT_EQ(icon.at(last, y), outline) << c.size << ": the right side is open in row " << y;
    }
  }
}

}  // namespace
