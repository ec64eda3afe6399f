/*
 * Turns text art into icon images, one line at a time, with a small state machine. At the top
 * level a line opens either the one PALETTE or an IMAGE; an END line leads back to the top level.
 * Palette lines map a character to a colour index, and image rows are then translated through that
 * map. Header lines and the colours go through lexLine and a Reader, while image rows are taken
 * raw, character by character. The first fault throws a SourceError and no partial icon is
 * returned.
 */
#include "resources/icon_art.h"

#include <map>
#include <sstream>
#include <vector>

#include "resources/rc_error.h"
#include "resources/rc_lexer.h"

namespace volsum::resources::rc {
namespace {

constexpr unsigned kMaxIconSide = 256;

enum class Section { Top, Palette, Image };

// A cursor over the tokens of one line. word() tries a token and reports whether it matched;
// number(), comma() and end() demand one and throw with the file and line given here.
class Reader {
 public:
  Reader(const std::string& file, int line, std::vector<Token> tokens)
      : file_(file), line_(line), tokens_(std::move(tokens)) {}

  [[noreturn]] void fail(const std::string& message) const {
    throw SourceError(file_, line_, message);
  }
  bool atEnd() const { return pos_ >= tokens_.size(); }
  // Moves on only when the word matches, so a caller can try PALETTE and then IMAGE on the same
  // token.
  bool word(const std::string& w) {
    if (atEnd() || tokens_[pos_].kind != TokenKind::Word || tokens_[pos_].text != w) return false;
    ++pos_;
    return true;
  }
  unsigned number(const std::string& what, unsigned low, unsigned high) {
    if (atEnd() || tokens_[pos_].kind != TokenKind::Number) fail("missing " + what);
    const std::string& t = tokens_[pos_++].text;
    // Text longer than six characters or with a minus sign becomes high + 1, which fails the range
    // test below without std::stoul seeing a value it could overflow on. So 300 for a width is
    // converted and refused as above 256, while 0000255 is refused for its length alone.
    const unsigned long v = t.size() > 6 || t[0] == '-' ? high + 1UL : std::stoul(t);
    if (v < low || v > high) {
      fail(what + " " + t + " is out of range " + std::to_string(low) + ".." +
           std::to_string(high));
    }
    return static_cast<unsigned>(v);
  }
  void comma(const std::string& what) {
    if (atEnd() || tokens_[pos_].kind != TokenKind::Comma) fail("missing ',' in " + what);
    ++pos_;
  }
  void end(const std::string& what) {
    if (!atEnd()) fail("unexpected '" + tokens_[pos_].text + "' after " + what);
  }

 private:
  std::string file_;
  int line_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r") == std::string::npos; }

bool comment(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  return first != std::string::npos && text[first] == '#';
}

}  // namespace

pm::IconResource parseIconArt(const std::string& content, const std::string& file) {
  pm::IconResource icon;
  std::vector<std::uint32_t> palette;
  std::map<char, std::uint8_t> colours;  // art character -> palette index
  Section section = Section::Top;
  bool havePalette = false;
  int imageLine = 0;
  std::size_t row = 0;

  std::istringstream in(content);
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    // Files with CRLF line ends leave a '\r' here, which would make each image row one character
    // too wide.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Image rows are handled before blank lines and comments are skipped: inside an image every
    // line counts as a row or as its END.
    if (section == Section::Image) {
      pm::IconImage& image = icon.images.back();
      // All rows are in, so only END may follow, indented or not, with nothing but blanks after
      // it.
      if (row == image.cy) {
        const std::size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos || text.compare(first, 3, "END") != 0 ||
            !blank(text.substr(first + 3))) {
          throw SourceError(file, line,
                            "image of line " + std::to_string(imageLine) + " has more than " +
                                std::to_string(image.cy) + " rows (or lacks its END)");
        }
        section = Section::Top;
        continue;
      }
      if (text.size() != image.cx) {
        // An END that comes early is reported as too few rows instead of a ragged one. It is
        // looked for only when the length differs from the width, so in an image 3 wide the line
        // END is read as three pixels.
        if (text.rfind("END", 0) == 0 && blank(text.substr(3))) {
          throw SourceError(file, line,
                            "image of line " + std::to_string(imageLine) + " has " +
                                std::to_string(row) + " rows, not " + std::to_string(image.cy));
        }
        throw SourceError(file, line,
                          "ragged row: " + std::to_string(text.size()) + " characters, not " +
                              std::to_string(image.cx));
      }
      for (std::size_t x = 0; x < text.size(); ++x) {
        const char c = text[x];
        if (c == '.') {
          image.pixels.push_back(pm::IconImage::kTransparent);
          continue;
        }
        auto it = colours.find(c);
        if (it == colours.end()) {
          const auto u = static_cast<unsigned char>(c);
          std::string shown =
              u >= 0x20 && u < 0x7F ? std::string("'") + c + "'" : "byte " + std::to_string(u);
          throw SourceError(file, line,
                            "unknown character " + shown + " in column " + std::to_string(x + 1) +
                                " (not in the PALETTE)");
        }
        image.pixels.push_back(it->second);
      }
      ++row;
      continue;
    }
    if (blank(text) || comment(text)) continue;
    if (section == Section::Palette) {
      // A palette line: one character, then r,g,b.
      const std::size_t first = text.find_first_not_of(" \t");
      const char c = text[first];
      // Only the text after the character is lexed, since the character itself may be one the
      // lexer refuses, such as '*'. For "* 255,128,0" the Reader sees just the three numbers and
      // their commas.
      Reader r(file, line, lexLine(text.substr(first + 1), file, line));
      // END is tested before the character is looked at, yet 'E' can still be a palette character:
      // "E 0,0,0" does not match.
      if (text.compare(first, 3, "END") == 0 && blank(text.substr(first + 3))) {
        if (palette.empty()) r.fail("empty PALETTE");
        section = Section::Top;
        havePalette = true;
        continue;
      }
      const auto u = static_cast<unsigned char>(c);
      // '.' stands for a transparent pixel in the rows and '#' starts a comment line, so neither
      // can name a colour.
      if (u <= 0x20 || u >= 0x7F || c == '.' || c == '#') {
        r.fail("a palette character is printable ASCII other than '.' and '#'");
      }
      if (colours.count(c) != 0) r.fail(std::string("palette character '") + c + "' given twice");
      if (palette.size() == pm::IconImage::kTransparent) r.fail("more than 255 palette colours");
      const unsigned red = r.number("red", 0, 255);
      r.comma("the colour");
      const unsigned green = r.number("green", 0, 255);
      r.comma("the colour");
      const unsigned blue = r.number("blue", 0, 255);
      r.end("the colour");
      // The index is the palette size before the colour is added, so the first colour gets 0 and
      // the map stays in step with the vector.
      colours[c] = static_cast<std::uint8_t>(palette.size());
      // Packed as 0xRRGGBB: 255,128,0 becomes 0xFF8000.
      palette.push_back(red << 16 | green << 8 | blue);
      continue;
    }
    Reader r(file, line, lexLine(text, file, line));
    if (r.word("PALETTE")) {
      if (havePalette) r.fail("second PALETTE");
      r.end("PALETTE");
      section = Section::Palette;
    } else if (r.word("IMAGE")) {
      if (!havePalette) r.fail("IMAGE before the PALETTE");
      pm::IconImage image;
      image.cx = static_cast<USHORT>(r.number("width", 1, kMaxIconSide));
      r.comma("the image size");
      image.cy = static_cast<USHORT>(r.number("height", 1, kMaxIconSide));
      if (!r.word("DISPLAY")) r.fail("missing field DISPLAY (ANY or width,height)");
      // With ANY the display size keeps the values a new IconImage starts with.
      if (!r.word("ANY")) {
        image.displayCx = static_cast<USHORT>(r.number("display width", 1, 65535));
        r.comma("the display size");
        image.displayCy = static_cast<USHORT>(r.number("display height", 1, 65535));
      }
      r.end("the display");
      // Each image carries its own copy. The palette cannot change between images, because a
      // second PALETTE is refused.
      image.palette = palette;
      icon.images.push_back(std::move(image));
      section = Section::Image;
      imageLine = line;
      row = 0;
    } else {
      r.fail("unknown keyword (PALETTE or IMAGE expected)");
    }
  }
  if (section == Section::Palette) throw SourceError(file, line, "PALETTE without END");
  if (section == Section::Image) {
    // Reported at the IMAGE line, as the end of the file says little about which image was left
    // open. An image with all its rows but no END also ends here.
    throw SourceError(file, imageLine,
                      "image has " + std::to_string(row) + " rows and no END, not " +
                          std::to_string(icon.images.back().cy));
  }
  if (icon.images.empty()) throw SourceError(file, line, "no IMAGE");
  return icon;
}

}  // namespace volsum::resources::rc
