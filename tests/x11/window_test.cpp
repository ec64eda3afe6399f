// The PM program in a real window on a private X server: its picture against the references
// in tests/x11/references (VOLSUM_UPDATE_REFERENCES=1 writes them anew), keys and clicks
// through xdotool, the bell as the server's XKB bell events, the ways the window ends, and
// the choice between the X display and the terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux_session.h"
#include "tests/x11/x_session.h"

namespace volsum::x11test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using volsum::testing::TmuxSession;
using namespace std::chrono_literals;

// The X device opens its window with this many cells.
constexpr int kCols = 112;
constexpr int kRows = 26;

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// The windows' font is chosen here, not by the machine: one font file and fixed rendering
// (tests/x11/fonts.conf), so that the pictures depend on the program alone.
const std::string kFonts = "FONTCONFIG_FILE=" VOLSUM_SOURCE_DIR "/tests/x11/fonts.conf";
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class VolsumWindow : public ::testing::Test {
 public:
  void SetUp() override {
    std::string missing;
    if (!haveXTools(&missing)) {
      GTEST_SKIP() << "skipped: the window tests need " << missing
                   << " (Debian packages xvfb and xdotool)";
    }
    ASSERT_TRUE(fs::exists(kFontFile)) << kFontFile << " is missing (Debian fonts-dejavu-core)";
    server_ = std::make_unique<XServer>();
    ASSERT_TRUE(server_->ok()) << server_->error();
    char pattern[] = "/tmp/volsum-x11-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    machine_ = dir_ / "office.toml";
    fs::copy_file(fs::path(VOLSUM_SOURCE_DIR) / "examples/office.toml", machine_);
    client_ = std::make_unique<XClient>(server_->name());
    ASSERT_TRUE(client_->ok()) << "cannot connect to " << server_->name() << " socket "
                               << fs::exists("/tmp/.X11-unix/X" + server_->name().substr(1)) << "; "
                               << server_->log();
  }

  void TearDown() override {
    program_.reset();
    client_.reset();
    server_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  /// Starts the program on the display and waits for its window, focused.
  void start(const std::vector<std::string>& env = {}, const std::string& path = VOLSUM_PATH) {
    std::vector<std::string> all = {"DISPLAY=" + server_->name(),
                                    "VOLSUM_MACHINE=" + machine_.string(), kFonts};
    all.insert(all.end(), env.begin(), env.end());
    program_ = std::make_unique<Program>(path, all, dir_.string());
    ASSERT_GT(program_->pid(), 0);
    window_ = client_->findWindow(program_->pid(), 10s);
    ASSERT_NE(window_, 0u) << "no window; stderr: " << program_->errors();
    client_->focus(window_);
  }

  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"key", "--delay", "40"};
    args.insert(args.end(), names.begin(), names.end());
    ASSERT_EQ(xdotool(server_->name(), args), 0);
  }

  /// A click on the middle of a cell.
  void click(int col, int row) {
    const RgbImage now = client_->picture(window_);
    const int x = col * (now.width / kCols) + now.width / kCols / 2;
    const int y = row * (now.height / kRows) + now.height / kRows / 2;
    ASSERT_EQ(xdotool(server_->name(), {"mousemove", "--window", std::to_string(window_),
                                        std::to_string(x), std::to_string(y), "click", "1"}),
              0);
  }

  /// Waits for the window to look like reference `name`; on a mismatch the picture and its
  /// difference go next to the test's output.
  void expectPicture(const std::string& name) {
    const fs::path reference =
        fs::path(VOLSUM_SOURCE_DIR) / "tests/x11/references" / (name + ".png");
    const fs::path out = fs::path(VOLSUM_X11_OUTPUT);
    fs::create_directories(out);
    if (std::getenv("VOLSUM_UPDATE_REFERENCES") != nullptr) {
      std::this_thread::sleep_for(1s);
      ASSERT_TRUE(writePng(reference.string(), client_->picture(window_)));
      return;
    }
    RgbImage expected;
    if (!readPng(reference.string(), expected)) {
      writePng((out / (name + ".new.png")).string(), client_->picture(window_));
      FAIL() << "no reference " << reference << "; the picture is in " << out;
    }
    const RgbImage now = client_->waitForPicture(window_, expected, 5s);
    const ImageDifference d = compareImages(expected, now, kFuzz);
    if (d.blocks != 0) {
      writePng((out / (name + ".new.png")).string(), now);
      writePng((out / (name + ".diff.png")).string(), d.marked);
    }
    EXPECT_EQ(d.blocks, 0) << name << " differs from " << reference << "; see "
                           << (out / (name + ".new.png")) << " and "
                           << (out / (name + ".diff.png"));
  }

  /// Waits for the program to end; its status (nullopt: still running after 5 s).
  std::optional<int> ended() { return program_->wait(5s); }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<XClient> client_;
  std::unique_ptr<Program> program_;
  fs::path dir_, machine_;
  unsigned long window_ = 0;
};

TEST_F(VolsumWindow, ShowsTheMainDialogWithItsTitleAndIconAndTheHelpOnF1) {
  start();
  expectPicture("main");
  const std::string title = client_->title(window_);
  EXPECT_EQ(title.rfind("VOLSUM", 0), 0u) << title;
  EXPECT_NE(title.find("- Disk free space"), std::string::npos) << title;
  const auto [width, height] = client_->iconSize(window_);
  EXPECT_TRUE((width == 32 && height == 32) || (width == 40 && height == 40))
      << width << " x " << height;
  keys({"F1"});
  expectPicture("help");
  keys({"Escape"});
  expectPicture("main");
  EXPECT_EQ(client_->bells(), 0);  // Esc leaves the help without a bell
  EXPECT_FALSE(program_->wait(0ms).has_value());
}

TEST_F(VolsumWindow, TheSixteenBitBuildOpensItsWindowToo) {
  start({}, VOLSUM16_PATH);
  const std::string title = client_->title(window_);
  EXPECT_EQ(title.rfind("VOLSUM16", 0), 0u) << title;
  keys({"alt+q"});
  EXPECT_EQ(ended(), std::optional<int>(0)) << program_->errors();
}

TEST_F(VolsumWindow, EscOnTheMainDialogRingsTheBellAndTheDialogStays) {
  start();
  expectPicture("main");
  keys({"Escape"});
  for (int i = 0; i < 100 && client_->bells() == 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(client_->bells(), 1);
  keys({"Escape"});
  for (int i = 0; i < 100 && client_->bells() == 1; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(client_->bells(), 2);
  expectPicture("main");
  EXPECT_FALSE(program_->wait(0ms).has_value());
}

TEST_F(VolsumWindow, RefreshShowsTheChangedMachineFile) {
  start();
  expectPicture("main");
  std::string text = readFile(machine_);
  replaceAll(text, "label = \"SYSTEM\"", "label = \"WINDOWS\"");
  replaceAll(text, "units_free = 1000\n", "units_free = 40000\n");
  std::ofstream(machine_) << text;
  keys({"alt+r"});
  expectPicture("refreshed");
  // The references themselves tell the two listings apart.
  RgbImage before, after;
  ASSERT_TRUE(readPng(VOLSUM_SOURCE_DIR "/tests/x11/references/main.png", before));
  ASSERT_TRUE(readPng(VOLSUM_SOURCE_DIR "/tests/x11/references/refreshed.png", after));
  EXPECT_GT(compareImages(before, after, kFuzz).blocks, 0);
}

TEST_F(VolsumWindow, TheSystemMenuOpensOnAClickOnItsIcon) {
  start();
  expectPicture("main");
  click(1, 6);
  expectPicture("system_menu");
  keys({"Escape"});
  expectPicture("main");
}

TEST_F(VolsumWindow, TheWheelScrollsTheListAndTheTitleBarDragsTheDialog) {
  start();
  expectPicture("main");
  const RgbImage main = client_->picture(window_);
  const int cellWidth = main.width / kCols, cellHeight = main.height / kRows;
  auto at = [&](int col, int row) {
    return std::vector<std::string>{"mousemove", "--window", std::to_string(window_),
                                    std::to_string(col * cellWidth + cellWidth / 2),
                                    std::to_string(row * cellHeight + cellHeight / 2)};
  };
  auto run = [&](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_EQ(xdotool(server_->name(), args), 0);
  };
  run(at(40, 12), {"click", "5"});  // the wheel down over the list
  const RgbImage scrolled = client_->waitForChange(window_, main, 5s);
  EXPECT_GT(compareImages(main, scrolled, kFuzz).blocks, 0);
  run(at(40, 12), {"click", "4"});
  expectPicture("main");
  // Pressed on the title bar, let go three rows higher and five columns to the left.
  run(at(50, 6), {"mousedown", "1"});
  run(at(45, 3), {"mouseup", "1"});
  const RgbImage moved = client_->waitForChange(window_, main, 5s);
  EXPECT_GT(compareImages(main, moved, kFuzz).blocks, 0);
  EXPECT_FALSE(program_->wait(0ms).has_value());
}

TEST_F(VolsumWindow, ResizingLaysTheDialogOutAgain) {
  start();
  const RgbImage before = client_->picture(window_);
  client_->resize(window_, 90 * (before.width / kCols), 30 * (before.height / kRows));
  const RgbImage after = client_->waitForChange(window_, before, 5s);
  EXPECT_EQ(after.width, 90 * (before.width / kCols));
  expectPicture("resized");
}

TEST_F(VolsumWindow, EveryWayOutEndsTheProgramWithExitZero) {
  struct Way {
    const char* name;
    std::function<void(VolsumWindow&)> act;
  };
  const Way ways[] = {
      {"a click on Quit", [](VolsumWindow& t) { t.click(84, 22); }},
      {"Alt+Q", [](VolsumWindow& t) { t.keys({"alt+q"}); }},
      {"Alt+F4", [](VolsumWindow& t) { t.keys({"alt+F4"}); }},
      {"the window manager's close box", [](VolsumWindow& t) { t.client_->closeBox(t.window_); }},
      {"Close in the system menu",
       [](VolsumWindow& t) {
         t.keys({"alt+space", "c"});
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    start();
    expectPicture("main");
    way.act(*this);
    EXPECT_EQ(ended(), std::optional<int>(0)) << program_->errors();
    EXPECT_EQ(program_->errors(), "");
  }
}

// The server ends under the window: the program says so in its own words and ends.
TEST_F(VolsumWindow, AServerThatEndsUnderTheWindowEndsTheProgramWithItsOwnLine) {
  struct Case {
    const char* path;
    const char* name;
  };
  for (const Case& c : {Case{VOLSUM_PATH, "volsum"}, Case{VOLSUM16_PATH, "volsum16"}}) {
    SCOPED_TRACE(c.name);
    if (server_ == nullptr) {
      server_ = std::make_unique<XServer>();
      ASSERT_TRUE(server_->ok()) << server_->error();
      client_ = std::make_unique<XClient>(server_->name());
      ASSERT_TRUE(client_->ok());
    }
    start({}, c.path);
    // The test's own connection goes first: Xlib would end the test when it broke.
    client_.reset();
    const std::string display = server_->name();
    server_->end();
    EXPECT_EQ(program_->wait(5s), std::optional<int>(1));
    EXPECT_EQ(program_->errors(),
              std::string(c.name) + ": the X display " + display + " went away\n");
    program_.reset();
    server_.reset();
  }
}

// Which device the program takes.
TEST_F(VolsumWindow, TheTerminalSettingOrTheDosSystemLeavesTheDisplayAlone) {
  start({});  // the display takes windows: the program's own choice opens one
  program_.reset();
  Program dos(VOLSUM_PATH,
              {"DISPLAY=" + server_->name(), "VOLSUM_MACHINE=" + machine_.string(),
               "VOLSUM_DEVICE=terminal"},
              dir_.string());
  EXPECT_EQ(client_->findWindow(dos.pid(), 1500ms), 0u);
  EXPECT_EQ(dos.wait(10s), std::optional<int>(0)) << dos.errors();
  EXPECT_NE(dos.output().find("SYSTEM"), std::string::npos) << dos.output();
  // The DOS program asked for by name runs whatever the display.
  Program named(
      VOLSUM_PATH,
      {"DISPLAY=" + server_->name(), "VOLSUM_MACHINE=" + machine_.string(), "VOLSUM_SYSTEM=dos"},
      dir_.string());
  EXPECT_EQ(client_->findWindow(named.pid(), 1500ms), 0u);
  EXPECT_EQ(named.wait(10s), std::optional<int>(0)) << named.errors();
  EXPECT_NE(named.output().find("SYSTEM"), std::string::npos) << named.output();
}

TEST_F(VolsumWindow, OutputRedirectedAtATerminalGetsTheListingNotAWindow) {
  // volsum /T > file typed at a terminal, with a display at hand: the listing goes to the file
  // and the program ends by itself, no window waiting for keys.
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession pane({.cols = 100, .rows = 30});
  const std::string out = dir_.string() + "/listing";
  ASSERT_TRUE(pane.start({"sh", "-c", "exec \"$0\" /T > \"$1\"", VOLSUM_PATH, out},
                         {"VOLSUM_DEVICE", "VOLSUM_SYSTEM", "DISPLAY=" + server_->name(),
                          "VOLSUM_MACHINE=" + machine_.string()}))
      << pane.error();
  EXPECT_EQ(pane.exitStatus(10s), std::optional<int>(0)) << pane.errors();
  EXPECT_NE(readFile(out).find("SYSTEM"), std::string::npos) << readFile(out);
}

TEST(VolsumDevice, ADisplayThatDoesNotOpenFallsBackAndSaysSoOnce) {
  char pattern[] = "/tmp/volsum-x11-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string machine = "VOLSUM_MACHINE=" VOLSUM_SOURCE_DIR "/examples/office.toml";
  struct Case {
    const char* name;
    std::vector<std::string> env;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"the PM program asked for without a display or a terminal",
       {"DISPLAY=:89.\x1b", "VOLSUM_SYSTEM=os2"},
       1,
       "volsum: VOLSUM_SYSTEM=os2, but the dialog cannot be shown: the X display :89.? cannot be "
       "opened, and standard input and output are not a terminal\n"},
      {"an unknown device",
       {"VOLSUM_DEVICE=window"},
       2,
       "volsum: VOLSUM_DEVICE must be terminal or x11\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = c.env;
    env.push_back(machine);
    Program program(VOLSUM_PATH, env, dir);
    EXPECT_EQ(program.wait(10s), std::optional<int>(c.status));
    EXPECT_EQ(program.errors(), c.error);
  }
  // Without a terminal and with a display that does not open, the DOS program runs, and the
  // note about the display stays away from its output.
  Program dos(VOLSUM_PATH, {"DISPLAY=:89", machine}, dir);
  EXPECT_EQ(dos.wait(10s), std::optional<int>(0));
  EXPECT_EQ(dos.errors(), "");
  EXPECT_NE(dos.output().find("SYSTEM"), std::string::npos);
  fs::remove_all(dir);
}

// A server resets when its last client leaves and refuses connections meanwhile, so a program
// that opened the display to look and then again to stay was often refused on a fresh server
// (as a session's first program is). Each program connects once, and its window opens.
TEST(VolsumDevice, EachProgramConnectsToAFreshServerOnceAndGetsItsWindow) {
  std::string missing;
  if (!haveXTools(&missing)) GTEST_SKIP() << "skipped: the window tests need " << missing;
  char pattern[] = "/tmp/volsum-x11-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string machine = "VOLSUM_MACHINE=" VOLSUM_SOURCE_DIR "/examples/office.toml";
  for (const char* path : {VOLSUM_PATH, VOLSUM16_PATH}) {
    for (int start = 1; start <= 5; ++start) {
      SCOPED_TRACE(std::string(path) + ", start " + std::to_string(start));
      XServer server(LastClient::Reset);
      ASSERT_TRUE(server.ok()) << server.error();
      Program program(path, {"DISPLAY=" + server.name(), machine, kFonts}, dir);
      // The program is the server's first client: the test's own comes once it is in.
      for (int i = 0; i < 200 && server.connectionsFrom(program.pid()) == 0; ++i)
        std::this_thread::sleep_for(25ms);
      XClient client(server.name());
      ASSERT_TRUE(client.ok()) << server.log();
      const unsigned long window = client.findWindow(program.pid(), 10s);
      EXPECT_NE(window, 0u) << program.errors();
      if (window != 0) {
        client.closeBox(window);
        EXPECT_EQ(program.wait(5s), std::optional<int>(0)) << program.errors();
      }
      EXPECT_EQ(server.connectionsFrom(program.pid()), 1) << server.log();
    }
  }
  fs::remove_all(dir);
}

// The window tests of several checkouts run side by side: more servers at once than any fixed
// range of display numbers would hold, each on its own display.
TEST(XServers, ManyRunSideBySideEachOnItsOwnDisplay) {
  std::string missing;
  if (!haveXTools(&missing)) GTEST_SKIP() << "skipped: the window tests need " << missing;
  std::vector<std::unique_ptr<XServer>> servers;
  std::set<std::string> names;
  for (int i = 0; i < 16; ++i) {
    servers.push_back(std::make_unique<XServer>());
    ASSERT_TRUE(servers.back()->ok()) << "server " << i << ": " << servers.back()->error();
    names.insert(servers.back()->name());
    EXPECT_TRUE(XClient(servers.back()->name()).ok()) << servers.back()->name();
  }
  EXPECT_EQ(names.size(), servers.size());
}

// On a terminal (tmux), a display that does not open leaves the dialog to the terminal, with
// one line on standard error.
TEST(VolsumDevice, OnATerminalADisplayThatDoesNotOpenLeavesTheDialogToTheTerminal) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxSession pane({.cols = 120, .rows = 30});
  ASSERT_TRUE(
      pane.start({VOLSUM_PATH}, {"VOLSUM_DEVICE", "VOLSUM_SYSTEM", "DISPLAY=:89",
                                 "VOLSUM_MACHINE=" VOLSUM_SOURCE_DIR "/examples/office.toml"}))
      << pane.error();
  EXPECT_TRUE(pane.waitFor("Disk free space", 10s)) << pane.capture();
  pane.keys("M-q");
  EXPECT_EQ(pane.exitStatus(10s), std::optional<int>(0));
  EXPECT_EQ(pane.errors(),
            "volsum: the X display :89 cannot be opened: the terminal shows the dialog\n");
}

}  // namespace
}  // namespace volsum::x11test
