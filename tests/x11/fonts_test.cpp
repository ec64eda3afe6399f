// The X device's fonts on machines set up unlike the tests' own: a monospaced face taller than
// the dialog font, no monospaced face at all, "monospace" mapped to a proportional face. Each
// font configuration is a file of its own (FONTCONFIG_FILE), read by a device on a private
// server; the measures are the device's own answers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/pm/x11/x11_device.h"
#include "tests/x11/x_session.h"

namespace volsum::x11test {
namespace {

namespace fs = std::filesystem;
using pm::FontFace;
using pm::FontRequest;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu";
constexpr const char* kNoto = "/usr/share/fonts/truetype/noto";

// A configuration that accepts these font files only, maps "sans" and "monospace" to these
// families, and renders as the tests' own configuration does.
std::string configuration(const std::vector<std::string>& files, const std::string& sans,
                          const std::string& mono, int dpi = 96) {
  std::string accepted;
  for (const std::string& f : files) accepted += "<glob>" + f + "</glob>";
  return R"(<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>)" +
         std::string(kDejaVu) + "</dir><dir>" + kNoto + R"(</dir>
<selectfont><rejectfont><glob>*</glob></rejectfont><acceptfont>)" +
         accepted +
         R"(</acceptfont></selectfont>
<alias binding="same"><family>sans</family><prefer><family>)" +
         sans +
         R"(</family></prefer></alias>
<alias binding="same"><family>monospace</family><prefer><family>)" +
         mono +
         R"(</family></prefer></alias>
<match target="pattern"><edit name="dpi" mode="assign"><double>)" +
         std::to_string(dpi) +
         R"(</double></edit></match>
<match target="font"><edit name="antialias" mode="assign"><bool>true</bool></edit>
<edit name="hinting" mode="assign"><bool>false</bool></edit></match></fontconfig>)";
}

struct FontSetup {
  const char* name;
  std::vector<std::string> files;
  const char* sans;
  const char* mono;
};

const FontSetup kFontSetups[] = {
    {"the tests' own", {"DejaVuSans.ttf", "DejaVuSansMono.ttf"}, "DejaVu Sans", "DejaVu Sans Mono"},
    {"a monospaced face taller than the dialog font",
     {"DejaVuSans.ttf", "NotoSansMono-Regular.ttf"},
     "DejaVu Sans",
     "Noto Sans Mono"},
    {"monospace mapped to a proportional face, a monospaced one elsewhere",
     {"DejaVuSans.ttf", "DejaVuSansMono.ttf"},
     "DejaVu Sans",
     "DejaVu Sans"},
    {"no monospaced face at all", {"DejaVuSans.ttf"}, "DejaVu Sans", "DejaVu Sans"},
};

class Fonts : public ::testing::TestWithParam<FontSetup> {};

// Columns of the listing line up under its ruler and its titles: every character of a
// monospaced request is as wide as any other, and its line fits the 8 units of a line of the
// dialog font, so that no tail of p, y or a bracket is cut.
TEST_P(Fonts, AMonospacedRequestIsOfFixedPitchAndFitsTheDialogFontsLine) {
  const FontSetup& setup = GetParam();
  std::string missing;
  if (!haveXTools(&missing)) GTEST_SKIP() << "needs " << missing;
  std::vector<std::string> files;
  for (const std::string& f : setup.files) {
    const fs::path path = fs::path(f.starts_with("Noto") ? kNoto : kDejaVu) / f;
    ASSERT_TRUE(fs::exists(path)) << path << " is missing (fonts-dejavu-core, fonts-noto-mono)";
    files.push_back(path.string());
  }
  char dir[] = "/tmp/volsum-fonts-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path conf = fs::path(dir) / "fonts.conf";
  std::ofstream(conf) << configuration(files, setup.sans, setup.mono);
  ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  XServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  std::string error;
  std::unique_ptr<pm::x11::X11Device> device =
      pm::x11::X11Device::open(server.name().c_str(), &error);
  ASSERT_NE(device, nullptr) << error;
  for (const bool bold : {false, true}) {
    const FontRequest mono{FontFace::Monospaced, 10, bold};
    const FontRequest sans{FontFace::Proportional, 10, bold};
    SCOPED_TRACE(std::string(setup.name) + (bold ? ", bold" : ""));
    EXPECT_LE(device->metrics(mono).height(), device->metrics(sans).height());
    EXPECT_GT(device->metrics(mono).height(), device->metrics(sans).height() * 3 / 4);
    const int one = device->textWidth(mono, U"0");
    EXPECT_GT(one, 0);
    for (const char32_t* run : {U"iiiiiiiiii", U"WWWWWWWWWW", U"1,234,567 ", U"----G---M-"}) {
      EXPECT_EQ(device->textWidth(mono, run), 10 * one) << "a run as wide as ten zeros";
    }
    EXPECT_EQ(device->metrics(mono).averageWidth, one);
  }
  device.reset();
  ::unsetenv("FONTCONFIG_FILE");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Setups, Fonts, ::testing::ValuesIn(kFontSetups),
                         [](const ::testing::TestParamInfo<FontSetup>& param) {
                           return std::to_string(param.index);
                         });

}  // namespace
}  // namespace volsum::x11test
