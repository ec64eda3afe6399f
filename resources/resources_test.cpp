// The compiled resource sets of VOLSUM and VOLSUM16 against one dump of their dialogs, their
// icon, and the resource compiler's refusals of faulty scripts and icons.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pm/templates/pm_constants.h"
#include "resources/program_resources.h"
#include "tests/support/golden.h"

namespace volsum::resources {
// volsum_rc calls the function it generates volsumProgramResources unless a fourth argument names
// another. The second name lets the sets of both programs link into this one test binary.
const pm::ResourceSet& volsum16ResourcesForTest();
}

namespace {

using volsum::pm::ControlTemplate;
using volsum::pm::DialogTemplate;
using volsum::pm::IconImage;
using volsum::pm::ResourceSet;
using Bytes = std::vector<std::uint8_t>;

// Two upper-case digits for each byte with single spaces between: {0x0A, 0xFF} gives "0A FF", and
// an empty vector gives "".
std::string hex(const Bytes& bytes) {
  std::string out;
  char byte[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%02X", b);
    // The separator goes in front of every byte but the first, so the text has no space at either
    // end that could upset a comparison of dumps.
    out += out.empty() ? "" : " ";
    out += byte;
  }
  return out;
}

// Zero-padded to eight digits, so 0x80 reads 0x00000080 and style words line up in the dump. The
// cast makes the argument match %lX whatever width ULONG has.
std::string hex32(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

// A text parameter (printable characters and the NUL) as its quoted text, any other as bytes.
void dumpParams(std::ostringstream& out, const std::vector<volsum::pm::PresParam>& params) {
  for (const volsum::pm::PresParam& p : params) {
    const Bytes& v = p.value;
    // The size test must come first, since back() and end() - 1 are undefined on an empty vector.
    // A lone NUL is shown as the byte 00, and a NUL inside the value fails the range test, so such
    // a value is shown as bytes too.
    const bool text =
        v.size() > 1 && v.back() == 0 &&
        std::all_of(v.begin(), v.end() - 1, [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; });
    out << "      presparam " << p.id << ": ";
    if (text) {
      out << '"' << std::string(v.begin(), v.end() - 1) << "\" and NUL\n";
    } else {
      out << hex(v) << "\n";
    }
  }
}

// Every dialog template of a compiled set, field by field: frame, then each control in order.
std::string templateDump(const ResourceSet& set) {
  std::ostringstream out;
  for (const auto& [id, d] : set.dialogs) {
    // The key and the template's own id are both printed, so a set that files a dialog under the
    // wrong number shows in the dump.
    out << "dialog " << id << " id " << d.id << " \"" << d.title << "\" at " << d.x << "," << d.y
        << " size " << d.cx << "," << d.cy << " style " << hex32(d.style) << " flags "
        << hex32(d.frameFlags) << " codepage " << d.codePage << " focus " << d.focusId << "\n";
    dumpParams(out, d.presParams);
    for (const ControlTemplate& c : d.controls) {
      out << "  control " << c.id << " " << c.className << " \"" << c.text << "\" at " << c.x << ","
          << c.y << " size " << c.cx << "," << c.cy << " style " << hex32(c.style) << "\n";
      dumpParams(out, c.presParams);
      if (!c.controlData.empty()) out << "      data " << hex(c.controlData) << "\n";
    }
  }
  return out.str();
}

const ResourceSet& volsum() { return volsum::resources::volsumProgramResources(); }
const ResourceSet& volsum16() { return volsum::resources::volsum16ResourcesForTest(); }

// The dialogs as compiled from volsum.rc, against one dump of them kept beside it: a change of
// the script or of the compiler shows here as a change of the dump, to be read before it is
// taken (VOLSUM_UPDATE_GOLDEN=1).
TEST(ProgramResources, CompiledDialogsMatchTheirDump) {
  // Each program has a dump of its own because the script's conditional parts give the two sets
  // different controls and texts.
  volsum::testing::expectGolden("resources/testdata/VOLSUM.dialogs.txt", templateDump(volsum()));
  volsum::testing::expectGolden("resources/testdata/VOLSUM16.dialogs.txt",
                                templateDump(volsum16()));
}

TEST(ProgramResources, Volsum16LacksTheGaugeAndNamesItselfInTheUsageLine) {
  // Looks for the gauge by its control id, 105, not by its position, so reordering the controls
  // does not affect this check.
  const auto hasGauge = [](const DialogTemplate& d) {
    for (const ControlTemplate& c : d.controls) {
      if (c.id == 105) return true;
    }
    return false;
  };
  EXPECT_TRUE(hasGauge(volsum().dialogs.at(100)));
  EXPECT_FALSE(hasGauge(volsum16().dialogs.at(100)));
  // The gauge must be the only difference in number: a conditional part that also dropped or added
  // some other control would fail here even with the gauge handled rightly.
  EXPECT_EQ(volsum().dialogs.at(100).controls.size(),
            volsum16().dialogs.at(100).controls.size() + 1);
  // The usage line is found by position, as the third control of dialog 101, so a control put in
  // front of it in the script breaks these two lines. at() throws when the index is too high,
  // which fails the test instead of reading past the end.
  EXPECT_EQ(volsum().dialogs.at(101).controls.at(2).text, "USAGE: VOLSUM [/k | /m] [/A | /S]");
  EXPECT_EQ(volsum16().dialogs.at(101).controls.at(2).text, "USAGE: VOLSUM16 [/k | /m] [/A | /S]");
}

TEST(ProgramResources, EachProgramHasExactlyItsTwoDialogsAndOneIcon) {
  for (const ResourceSet* set : {&volsum(), &volsum16()}) {
    // An assertion, not an expectation, because begin() and rbegin() may not be dereferenced on an
    // empty set.
    ASSERT_EQ(set->dialogs.size(), 2u);
    // The container is ordered by id, so a size of two with 100 lowest and 101 highest leaves room
    // for no other dialog.
    EXPECT_EQ(set->dialogs.begin()->first, 100);
    EXPECT_EQ(set->dialogs.rbegin()->first, 101);
    ASSERT_EQ(set->pointers.size(), 1u);
    EXPECT_EQ(set->pointers.begin()->first, 256);
  }
}

TEST(ProgramResources, BothProgramsCarryTheSameIcon) {
  const auto& a = volsum().pointers.at(256).images;
  const auto& b = volsum16().pointers.at(256).images;
  // Must stop the test on a mismatch, as the loop indexes both lists with the bounds of the first.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].cx, b[i].cx);
    EXPECT_EQ(a[i].cy, b[i].cy);
    EXPECT_EQ(a[i].displayCx, b[i].displayCx);
    EXPECT_EQ(a[i].displayCy, b[i].displayCy);
    // Pixels are indexes into the palette, so equal pixels alone would let two differently
    // coloured icons pass; both must match.
    EXPECT_EQ(a[i].palette, b[i].palette);
    EXPECT_EQ(a[i].pixels, b[i].pixels);
  }
}

TEST(ProgramResources, IconHoldsThreeColourImagesForTheirDisplays) {
  struct Want {
    USHORT cx, cy, displayCx, displayCy;
  };
  // Listed in the order the compiled icon holds its images, since image i is compared with entry
  // i. Reordering the images in the icon source fails the test even if none is lost.
  const Want want[] = {{32, 32, 0, 0}, {40, 40, 1024, 768}, {32, 32, 640, 350}};
  const auto& images = volsum().pointers.at(256).images;
  ASSERT_EQ(images.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const IconImage& image = images[i];
    EXPECT_EQ(image.cx, want[i].cx);
    EXPECT_EQ(image.cy, want[i].cy);
    EXPECT_EQ(image.displayCx, want[i].displayCx);
    EXPECT_EQ(image.displayCy, want[i].displayCy);
    // One index per pixel, so 1024 for a 32 by 32 image and 1600 for a 40 by 40 one. The corner
    // checks at the end rely on the list not being empty.
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.cx) * image.cy);
    std::vector<bool> used(image.palette.size(), false);
    std::size_t transparent = 0;
    for (std::uint8_t p : image.pixels) {
      // The transparent mark is not a palette index, so it is counted and skipped before the range
      // check and the lookup below.
      if (p == IconImage::kTransparent) {
        ++transparent;
        continue;
      }
      // Has to end the test on a bad index: operator[] on the vector does not check its range, and
      // the next line would write outside it.
      ASSERT_LT(p, image.palette.size());
      used[p] = true;
    }
    // A colour icon on a transparent ground, not a filled square.
    EXPECT_GT(transparent, 0u);
    // For 32 by 32 pixels the bound is 1024 * 3 / 4 = 768, so at most 767 may be transparent. This
    // catches an icon that is nearly empty.
    EXPECT_LT(transparent, image.pixels.size() * 3 / 4);
    // Counts the colours some pixel really uses; palette entries that no pixel names do not help
    // to reach the four required.
    std::size_t colours = 0;
    for (bool u : used) colours += u ? 1 : 0;
    EXPECT_GE(colours, 4u);
    // The first and last pixels are two opposite corners; the other two are not checked.
    EXPECT_EQ(image.pixels.front(), IconImage::kTransparent);  // the corners show the ground
    EXPECT_EQ(image.pixels.back(), IconImage::kTransparent);
  }
}

// --- The compiler's refusals, by running the built volsum_rc on small files. ---

class Compiler : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    // Each test gets a fresh directory, so tests running side by side do not share files.
    char pattern[] = "/tmp/volsum_rc_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Replaces any earlier file of that name. The temporary stream closes at the end of the
  // statement, so the content is complete before the compiler is run. Binary mode keeps the bytes
  // exactly as the case gives them.
  void write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }

  // Runs the compiler on bad.rc; returns its exit status and fills `message` with stderr.
  int run(const std::string& program, std::string& message) {
    const std::string err = (dir_ / "err.txt").string();
    // The shell splits this line and the paths are not quoted, which works only while the
    // directory pattern holds no spaces or shell characters. The redirection truncates err.txt, so
    // each run's message stands alone.
    const std::string command = std::string(VOLSUM_RC) + " " + (dir_ / "bad.rc").string() + " " +
                                program + " " + (dir_ / "out.cpp").string() + " 2>" + err;
    const int status = std::system(command.c_str());
    std::ifstream in(err);
    std::stringstream s;
    s << in.rdbuf();
    message = s.str();
    // std::system returns a wait status, not the exit code, so it has to be unpacked. The -1
    // equals neither 0 nor 1, the only results the tests accept.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path dir_;
};

// Free of faults, for cases whose fault lies in the script: the icon must load so that the
// script's own error is the one reported. The '.' needs no PALETTE entry.
const char kGoodIcon[] =
    "PALETTE\n"
    "K 0,0,0\n"
    "END\n"
    "IMAGE 2,2 DISPLAY ANY\n"
    "K.\n"
    ".K\n"
    "END\n";

const char kFrame[] =
    "DIALOG 100 \"\" AT 1,1 SIZE 100,50 CODEPAGE 850 STYLE WS_VISIBLE | FS_DLGBORDER\n";

struct BadCase {
  const char* what;
  std::string script;
  std::string icon;   // icon.txt, when the script names it
  std::string where;  // "bad.rc:3" or "icon.txt:5"
  // What follows "file:line: ", without the final newline. A leading directory written as DIR is
  // replaced by the test's own directory.
  std::string message;
};

std::vector<BadCase> badCases() {
  const std::string f = kFrame;
  const std::string ptr = "POINTER 256 \"icon.txt\"\n";
  // Stops right after STYLE, so the case goes on with the style names and any further clauses on
  // the same line.
  const std::string button = "  CONTROL 1 WC_BUTTON \"~Ok\" AT 0,0 SIZE 40,14 STYLE ";
  return {
      {"unknown keyword", "DIALOGUE 100\n", "", "bad.rc:1", "unknown keyword DIALOGUE"},
      {"unknown clause", f + "  CONTROL 1 WC_BUTTON \"~Ok\" POS 0,0\nEND\n", "", "bad.rc:2",
       "unknown keyword POS in CONTROL 1"},
      {"unknown style name", f + button + "WS_VISIBEL\nEND\n", "", "bad.rc:2",
       "unknown style name WS_VISIBEL"},
      {"style of another class", f + button + "WS_VISIBLE | SS_TEXT\nEND\n", "", "bad.rc:2",
       "SS_TEXT is not a STYLE name of a WC_BUTTON control"},
      {"frame flag as frame style",
       "DIALOG 100 \"\" AT 1,1 SIZE 9,9 CODEPAGE 850 STYLE FCF_TITLEBAR\nEND\n", "", "bad.rc:1",
       "FCF_TITLEBAR is not a STYLE name of a dialog frame"},
      {"unknown class",
       f + "  CONTROL 1 WC_ENTRYFIELD \"\" AT 0,0 SIZE 9,9 STYLE WS_VISIBLE\nEND\n", "", "bad.rc:2",
       "unknown window class WC_ENTRYFIELD"},
      {"missing field of a control, at the statement's first line",
       f + "  CONTROL 1 WC_BUTTON \"~Ok\" AT 0,0 \\\n    STYLE WS_VISIBLE\nEND\n", "", "bad.rc:2",
       "missing field SIZE in CONTROL 1"},
      {"missing code page", "DIALOG 100 \"\" AT 1,1 SIZE 9,9 STYLE WS_VISIBLE\nEND\n", "",
       "bad.rc:1", "missing field CODEPAGE in DIALOG 100"},
      {"missing text", f + "  CONTROL 1 WC_BUTTON AT 0,0 SIZE 9,9 STYLE WS_VISIBLE\nEND\n", "",
       "bad.rc:2", "missing text in quotes after CONTROL 1 WC_BUTTON"},
      {"bad number", f + "  CONTROL 1 WC_BUTTON \"~Ok\" AT 12x,0 SIZE 9,9 STYLE WS_VISIBLE\nEND\n",
       "", "bad.rc:2", "bad number '12x'"},
      {"number out of range", "DIALOG 70000 \"\"\n", "", "bad.rc:1",
       "dialog id 70000 is out of range 1..65535"},
      {"bad token on a continuation line, at its own line",
       f + "  CONTROL 1 WC_BUTTON \"~Ok\" AT 0,0 \\\n    SIZE 9,9 \\\n    STYLE WS_VISIBLE | "
           "BS_DEFALT\n"
           "END\n",
       "", "bad.rc:4", "unknown style name BS_DEFALT"},
      {"unterminated string", f + "  CONTROL 1 WC_BUTTON \"~Ok AT 0,0\nEND\n", "", "bad.rc:2",
       "unterminated string"},
      {"non-ASCII text", f + "  CONTROL 1 WC_BUTTON \"~Ok\xC3\xA9\" AT 0,0\nEND\n", "", "bad.rc:2",
       "non-ASCII byte 0xC3 in a text (templates hold code page 850 bytes; write the text in "
       "ASCII)"},
      {"control character in a text", f + "  CONTROL 1 WC_BUTTON \"a\tb\"\nEND\n", "", "bad.rc:2",
       "control character 0x09 in a text"},
      {"duplicate dialog id", f + "END\n\n" + f + "END\n", "", "bad.rc:4",
       "duplicate id: dialog 100 is defined in line 1 already"},
      {"dialog without END", "# a comment\n" + f + button + "WS_VISIBLE\n", "", "bad.rc:2",
       "DIALOG 100 has no END"},
      {"control outside a dialog", button + "WS_VISIBLE\n", "", "bad.rc:1",
       "CONTROL outside a DIALOG block"},
      {"code page other than 850",
       "DIALOG 100 \"\" AT 1,1 SIZE 9,9 CODEPAGE 437 STYLE WS_VISIBLE\nEND\n", "", "bad.rc:1",
       "code page 437 is not 850"},
      {"colour parameter given a text",
       f + button + "WS_VISIBLE PRESPARAM PP_FOREGROUNDCOLOR \"red\"\nEND\n", "", "bad.rc:2",
       "PP_FOREGROUNDCOLOR takes a colour: RGB red,green,blue"},
      {"colour out of range",
       f + button + "WS_VISIBLE PRESPARAM PP_BACKGROUNDCOLOR RGB 204,256,204\nEND\n", "",
       "bad.rc:2", "green 256 is out of range 0..255"},
      {"slider data on a button", f + button + "WS_VISIBLE SLIDERDATA 101,0\nEND\n", "", "bad.rc:2",
       "SLIDERDATA belongs to a WC_SLIDER control"},
      {"clause given twice", f + button + "WS_VISIBLE STYLE WS_GROUP\nEND\n", "", "bad.rc:2",
       "STYLE given twice in CONTROL 1"},
      {"#if without #endif", "#if PROGRAM == VOLSUM16\n" + f + "END\n", "", "bad.rc:1",
       "#if without #endif"},
      {"#else without #if", f + "#else\nEND\n", "", "bad.rc:2", "#else without #if"},
      {"#if of an unknown program", "#if PROGRAM == VOLSUM32\n#endif\n", "", "bad.rc:1",
       "unknown program VOLSUM32"},
      {"unknown directive", "#ifdef VOLSUM16\n", "", "bad.rc:1", "unknown directive #ifdef"},
      {"icon static naming no pointer",
       f + "  CONTROL 256 WC_STATIC \"#257\" AT 0,0 SIZE 16,15 STYLE WS_VISIBLE | SS_ICON\nEND\n" +
           ptr,
       kGoodIcon, "bad.rc:2", "icon #257 names no POINTER of this script"},
      {"duplicate pointer", ptr + ptr, kGoodIcon, "bad.rc:2",
       "duplicate id: pointer 256 is defined in line 1 already"},
      {"missing icon file", "POINTER 256 \"nowhere.txt\"\n", "", "bad.rc:1",
       "cannot read DIR/nowhere.txt: No such file or directory"},
      {"ragged icon row", ptr, "PALETTE\nK 0,0,0\nEND\nIMAGE 2,2 DISPLAY ANY\nK.\nK\nEND\n",
       "icon.txt:6", "ragged row: 1 characters, not 2"},
      {"unknown icon character", ptr, "PALETTE\nK 0,0,0\nEND\nIMAGE 2,2 DISPLAY ANY\nK.\n.Q\nEND\n",
       "icon.txt:6", "unknown character 'Q' in column 2 (not in the PALETTE)"},
      {"too few icon rows", ptr, "PALETTE\nK 0,0,0\nEND\nIMAGE 2,3 DISPLAY ANY\nK.\n.K\nEND\n",
       "icon.txt:7", "image of line 4 has 2 rows, not 3"},
      {"too many icon rows", ptr, "PALETTE\nK 0,0,0\nEND\nIMAGE 2,1 DISPLAY ANY\nK.\n.K\nEND\n",
       "icon.txt:6", "image of line 4 has more than 1 rows (or lacks its END)"},
      {"icon image before its palette", ptr, "IMAGE 2,2 DISPLAY ANY\n", "icon.txt:1",
       "IMAGE before the PALETTE"},
      {"icon palette colour given twice", ptr, "PALETTE\nK 0,0,0\nK 1,1,1\nEND\n", "icon.txt:3",
       "palette character 'K' given twice"},
      {"icon display missing", ptr, "PALETTE\nK 0,0,0\nEND\nIMAGE 2,2\n", "icon.txt:4",
       "missing field DISPLAY (ANY or width,height)"},
  };
}

TEST_F(Compiler, RefusesFaultyScriptsAndIconsWithFileAndLine) {
  for (const BadCase& c : badCases()) {
    SCOPED_TRACE(c.what);
    write("bad.rc", c.script);
    // Written even when the case has no icon, so that no icon from the case before is left to be
    // read.
    write("icon.txt", c.icon);
    // Clears what a wrongly accepted earlier case may have left, so that one failure is not
    // counted against the next case. Removing a missing file is no error.
    std::filesystem::remove(dir_ / "out.cpp");
    std::string message;
    EXPECT_EQ(run("VOLSUM", message), 1);
    std::string detail = c.message;
    if (auto at = detail.find("DIR/"); at != std::string::npos) {
      // Replaces the three letters only and keeps the slash, so DIR/nowhere.txt becomes the full
      // path the compiler prints.
      detail.replace(at, 3, dir_.string());
    }
    // The compiler gets the script by its full path and looks for icons beside it, so both kinds
    // of message begin with this directory. Comparing the whole of stderr also proves that nothing
    // is reported after the first fault.
    const std::string want = (dir_ / c.where).string() + ": " + detail + "\n";
    EXPECT_EQ(message, want);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.cpp")) << "no output after a fault";
  }
}

TEST_F(Compiler, ConditionalPartsFollowTheProgram) {
  // The VOLSUM16 part holds a fault: only the build that takes it fails.
  write("bad.rc",
        std::string(kFrame) +
            "#if PROGRAM == VOLSUM16\n  CONTROL 1 WC_BUTTON \"~Ok\" AT 0,0 SIZE 9,9 STYLE "
            "WS_VISIBEL\n#else\n  CONTROL 1 WC_BUTTON \"~Ok\" AT 0,0 SIZE 9,9 STYLE WS_VISIBLE\n"
            "#endif\nEND\n");
  std::string message;
  EXPECT_EQ(run("VOLSUM", message), 0) << message;
  // Also sets up the last check: the VOLSUM16 run has to find an output file here for its removal
  // to mean anything, so the two runs cannot change places.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out.cpp"));
  EXPECT_EQ(run("VOLSUM16", message), 1);
  EXPECT_EQ(message, (dir_ / "bad.rc").string() + ":3: unknown style name WS_VISIBEL\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.cpp")) << "a failed run removes old output";
}

TEST_F(Compiler, RefusesAnUnknownProgram) {
  // An empty script is enough, since the program name is checked before the script is opened. That
  // is also why the message carries the tool's name and no file and line.
  write("bad.rc", "");
  std::string message;
  EXPECT_EQ(run("VOLSUMD", message), 1);
  EXPECT_EQ(message, "volsum_rc: unknown program VOLSUMD (VOLSUM or VOLSUM16)\n");
}

}  // namespace
