// The code page's own table against the C library's converter, the one independent account
// of code page 850 on this machine: every byte one way, every Unicode character the other.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/codepage/display.h"

namespace volsum::codepage {
namespace {

/// One direction of the C library's converter.
class Reference {
 public:
  Reference(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Reference() {
    if (usable()) iconv_close(cd_);
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  /// The converted text, or false when the converter refuses the whole input.
  bool convert(const std::string& in, std::string& out) {
    char buffer[16];
    char* source = const_cast<char*>(in.data());
    std::size_t sourceLeft = in.size();
    char* target = buffer;
    std::size_t targetLeft = sizeof buffer;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &source, &sourceLeft, &target, &targetLeft) == static_cast<std::size_t>(-1) ||
        sourceLeft != 0) {
      return false;
    }
    out.assign(buffer, static_cast<std::size_t>(target - buffer));
    return true;
  }

 private:
  iconv_t cd_;
};

std::string utf8Of(char32_t ch) {
  std::string out;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

TEST(CodePageReference, EveryByteReadsAsTheConverterReadsIt) {
  Reference toUnicode32("UTF-32LE", "IBM850");
  Reference toUtf8Reference("UTF-8", "IBM850");
  ASSERT_TRUE(toUnicode32.usable() && toUtf8Reference.usable()) << "no IBM850 converter";
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    std::string utf32;
    std::string utf8;
    ASSERT_TRUE(toUnicode32.convert(one, utf32)) << byte;
    ASSERT_TRUE(toUtf8Reference.convert(one, utf8)) << byte;
    ASSERT_EQ(utf32.size(), 4u) << byte;
    char32_t expected = 0;  // little-endian
    for (std::size_t k = 4; k-- > 0;) {
      expected = (expected << 8) | static_cast<unsigned char>(utf32[k]);
    }
    EXPECT_EQ(character(static_cast<unsigned char>(byte)), expected) << byte;
    // What a display gets: the same, except that controls are '?'.
    const bool control = byte < 0x20 || byte == 0x7F;
    EXPECT_EQ(toUtf8(one), control ? std::string("?") : utf8) << byte;
    EXPECT_EQ(codepage::toUnicode(one),
              control ? std::u32string(U"?") : std::u32string(1, expected))
        << byte;
  }
}

TEST(CodePageReference, EveryCharacterIsWrittenAsTheConverterWritesIt) {
  Reference fromUtf8Reference("IBM850", "UTF-8");
  ASSERT_TRUE(fromUtf8Reference.usable()) << "no IBM850 converter";
  int inPage = 0;
  for (char32_t ch = 1; ch <= 0x10FFFF; ++ch) {
    if (ch >= 0xD800 && ch <= 0xDFFF) continue;  // no character: the broken-input table has them
    const std::string utf8 = utf8Of(ch);
    std::string expected;
    // The converter drops the tag characters (U+E0000 to U+E007F) without a trace; here
    // they are characters the page lacks like any other.
    const bool tag = ch >= 0xE0000 && ch <= 0xE007F;
    if (!fromUtf8Reference.convert(utf8, expected) || (tag && expected.empty())) {
      expected.assign(1, '?');
    } else {
      ++inPage;
    }
    ASSERT_EQ(fromUtf8(utf8), expected) << "U+" << std::hex << static_cast<unsigned>(ch);
  }
  EXPECT_EQ(inPage, 255);  // every byte but NUL, each for exactly one character
}

}  // namespace
}  // namespace volsum::codepage
