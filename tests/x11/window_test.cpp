// The PM program in a real window on a private X server: its picture against the references
// in tests/x11/references (VOLSUM_UPDATE_REFERENCES=1 writes them anew), keys and clicks
// through xdotool, the bell as the server's XKB bell events, the ways the window ends, and
// the choice between the X display and the terminal.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback.h"
#include "tests/support/tmux_session.h"
#include "tests/x11/x_session.h"

namespace volsum::x11test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using volsum::testing::TmuxSession;
using namespace std::chrono_literals;

// The main dialog's template, in dialog units: its size and the middle of two of its controls.
constexpr double kDialogCx = 437, kDialogCy = 131;
constexpr double kQuitX = 340, kQuitY = 7;   // the Quit button
constexpr double kListX = 218, kListY = 76;  // the list box
constexpr double kFirstLineY = 105;          // the list box's first line (drive C:)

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

// Another machine's metrics on 127.0.0.1: every request gets the same page.
class MetricsServer {
 public:
  explicit MetricsServer(const std::string& body) {
    server_.metrics(body);
    server_.start();
  }
  std::string hostPort() const { return server_.hostPort(); }
  std::string url() const { return server_.url(); }

 private:
  volsum::testing::LoopbackServer server_;
};

// The windows' fonts are chosen here, not by the machine: one proportional and one monospaced
// font and fixed rendering (tests/x11/fonts.conf), so that the pictures depend on the program
// alone.
const std::string kFonts = "FONTCONFIG_FILE=" VOLSUM_SOURCE_DIR "/tests/x11/fonts.conf";
constexpr const char* kFontFiles[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"};

class VolsumWindow : public ::testing::Test {
 public:
  void SetUp() override {
    std::string missing;
    if (!haveXTools(&missing)) {
      GTEST_SKIP() << "skipped: the window tests need " << missing
                   << " (Debian packages xvfb and xdotool)";
    }
    for (const char* file : kFontFiles) {
      ASSERT_TRUE(fs::exists(file)) << file << " is missing (Debian fonts-dejavu-core)";
    }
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

  /// Starts the program on the display and waits for its window, focused; a FONTCONFIG_FILE
  /// in `env` takes the place of the tests' own.
  void start(const std::vector<std::string>& env = {}, const std::string& path = VOLSUM_PATH) {
    const auto asked = [&env](const char* name) {
      return std::any_of(env.begin(), env.end(),
                         [name](const std::string& e) { return e.starts_with(name); });
    };
    std::vector<std::string> all = {"DISPLAY=" + server_->name()};
    if (!asked("VOLSUM_MACHINE=")) all.push_back("VOLSUM_MACHINE=" + machine_.string());
    if (!asked("FONTCONFIG_FILE=")) all.push_back(kFonts);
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

  /// The window pixel of a point of the main dialog's template (dialog units from the lower
  /// left), by the window's size.
  std::pair<int, int> pixelOf(double x, double y) {
    const WindowFacts f = client_->facts(window_);
    return {static_cast<int>(x / kDialogCx * f.width),
            static_cast<int>(f.height - y / kDialogCy * f.height)};
  }

  /// A click with `button` at a point of the main dialog's template.
  void click(double x, double y, int button = 1) {
    const auto [px, py] = pixelOf(x, y);
    ASSERT_EQ(xdotool(server_->name(),
                      {"mousemove", "--window", std::to_string(window_), std::to_string(px),
                       std::to_string(py), "click", std::to_string(button)}),
              0);
  }

  /// The window of the program other than the main one, once it shows (0 after 5 s).
  unsigned long otherWindow() {
    unsigned long found = 0;
    waitUntil(
        [&] {
          for (unsigned long w : client_->windowsOf(program_->pid())) {
            if (w != window_) found = w;
          }
          return found != 0;
        },
        5s);
    return found;
  }

  /// Starts the program, sees its main window drawn, presses key and returns the window that
  /// opens (0 when none does within 5 s).
  unsigned long startAndOpenBy(const std::string& key) {
    start();
    expectPicture("main");
    keys({key});
    return otherWindow();
  }

  /// Waits until the main window is the program's only one.
  bool onlyTheMainWindow() {
    return waitUntil(
        [&] {
          const std::vector<unsigned long> all = client_->windowsOf(program_->pid());
          return all.size() == 1 && all[0] == window_;
        },
        5s);
  }

  /// Waits for the window to look like reference `name`; on a mismatch the picture and its
  /// difference go next to the test's output.
  void expectPicture(const std::string& name) { expectPictureOf(window_, name); }
  void expectPictureOf(unsigned long window, const std::string& name) {
    const fs::path reference =
        fs::path(VOLSUM_SOURCE_DIR) / "tests/x11/references" / (name + ".png");
    const fs::path out = fs::path(VOLSUM_X11_OUTPUT);
    fs::create_directories(out);
    if (std::getenv("VOLSUM_UPDATE_REFERENCES") != nullptr) {
      std::this_thread::sleep_for(1s);
      ASSERT_TRUE(writePng(reference.string(), client_->picture(window)));
      return;
    }
    RgbImage expected;
    if (!readPng(reference.string(), expected)) {
      writePng((out / (name + ".new.png")).string(), client_->picture(window));
      FAIL() << "no reference " << reference << "; the picture is in " << out;
    }
    const RgbImage now = client_->waitForPicture(window, expected, 5s);
    const ImageDifference d = compareImages(expected, now, kFuzz);
    if (d.blocks != 0) {
      writePng((out / (name + ".new.png")).string(), now);
      writePng((out / (name + ".diff.png")).string(), d.marked);
    }
    EXPECT_EQ(d.blocks, 0) << name << " differs from " << reference << "; see "
                           << (out / (name + ".new.png")) << " and "
                           << (out / (name + ".diff.png"));
  }

  /// Ends the program and the server, and starts a server with a screen of this size.
  void newServer(ScreenSize screen) {
    program_.reset();
    client_.reset();
    server_ = std::make_unique<XServer>(LastClient::KeepGoing, screen);
    ASSERT_TRUE(server_->ok()) << server_->error();
    client_ = std::make_unique<XClient>(server_->name());
    ASSERT_TRUE(client_->ok()) << server_->log();
  }

  /// The picture of the window with the window manager's frame around it (the screen's
  /// pixels there), or of the window alone without one.
  RgbImage framePicture(unsigned long window) {
    const WindowFacts f = client_->facts(window);
    if (f.frameExtents.size() != 4) return client_->picture(window);
    const RgbImage screen = client_->picture(client_->root());
    // Extents: left, right, top, bottom.
    const int x0 = std::max(0, f.x - static_cast<int>(f.frameExtents[0]));
    const int y0 = std::max(0, f.y - static_cast<int>(f.frameExtents[2]));
    const int x1 = std::min(screen.width, f.x + f.width + static_cast<int>(f.frameExtents[1]));
    const int y1 = std::min(screen.height, f.y + f.height + static_cast<int>(f.frameExtents[3]));
    RgbImage cut;
    cut.width = std::max(0, x1 - x0);
    cut.height = std::max(0, y1 - y0);
    for (int y = y0; y < y1; ++y) {
      const auto row =
          screen.pixels.begin() + (static_cast<std::ptrdiff_t>(y) * screen.width + x0) * 3;
      cut.pixels.insert(cut.pixels.end(), row, row + static_cast<std::ptrdiff_t>(cut.width) * 3);
    }
    return cut;
  }

  /// Waits for the program to end; its status (nullopt: still running after 5 s).
  std::optional<int> ended() { return program_->wait(5s); }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<XClient> client_;
  std::unique_ptr<Program> program_;
  fs::path dir_, machine_;
  unsigned long window_ = 0;
};

// The main dialog is a window of its own on the desktop, the window manager's to decorate: a
// normal top-level window of the template's size that does not resize, with the program's
// title, class and icon in both sizes, and nothing else of the program on the screen.
TEST_F(VolsumWindow, TheMainDialogIsOneFixedWindowOfItsOwnWithTheProgramsLook) {
  start();
  expectPicture("main");
  EXPECT_EQ(client_->windowsOf(program_->pid()), std::vector<unsigned long>{window_});
  const WindowFacts f = client_->facts(window_);
  EXPECT_EQ(f.minWidth, f.width);
  EXPECT_EQ(f.maxWidth, f.width);
  EXPECT_EQ(f.minHeight, f.height);
  EXPECT_EQ(f.maxHeight, f.height);
  EXPECT_EQ(f.types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
  EXPECT_EQ(f.transientFor, 0u);
  EXPECT_EQ(f.resName, "volsum");
  EXPECT_EQ(f.resClass, "Volsum");
  std::vector<std::pair<long, long>> icons = f.icons;
  std::sort(icons.begin(), icons.end());
  EXPECT_EQ(icons, (std::vector<std::pair<long, long>>{{32, 32}, {40, 40}}));
  const std::string title = client_->title(window_);
  EXPECT_EQ(title.rfind("VOLSUM", 0), 0u) << title;
  EXPECT_NE(title.find("- Disk free space"), std::string::npos) << title;
  // The window is the template's 437 x 131 dialog units through the dialog font: a unit a
  // quarter of its average character width and an eighth of its height (DejaVu Sans at 10
  // points and 96 dpi: 7 x 17 pixels).
  EXPECT_EQ(f.width, 765);
  EXPECT_EQ(f.height, 278);
}

TEST_F(VolsumWindow, HelpOpensAsAModalDialogOfTheMainWindowCentredOnItAndEscClosesIt) {
  const unsigned long help = startAndOpenBy("F1");
  ASSERT_NE(help, 0u);
  expectPictureOf(help, "help");
  const WindowFacts main = client_->facts(window_), f = client_->facts(help);
  EXPECT_EQ(f.transientFor, window_);
  EXPECT_EQ(f.types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
  EXPECT_EQ(f.states, std::vector<std::string>{"_NET_WM_STATE_MODAL"});
  EXPECT_EQ(f.minWidth, f.width);
  EXPECT_EQ(f.maxHeight, f.height);
  EXPECT_EQ(f.icons.size(), 2u);  // the program's icon, as its owner has it
  EXPECT_EQ(client_->title(help).rfind("VOLSUM", 0), 0u) << client_->title(help);
  EXPECT_LE(std::abs((f.x + f.width / 2) - (main.x + main.width / 2)), 1);
  EXPECT_LE(std::abs((f.y + f.height / 2) - (main.y + main.height / 2)), 1);
  keys({"Escape"});
  EXPECT_TRUE(onlyTheMainWindow());
  expectPicture("main");
  EXPECT_EQ(client_->bells(), 0);  // Esc leaves the help without a bell
  EXPECT_FALSE(program_->wait(0ms).has_value());
}

// The system menu has no button of its own on the desktop: its keys open it as a pop-up
// window at the top left of the dialog.
TEST_F(VolsumWindow, TheSystemMenuPopsUpAtTheDialogsTopLeftByItsKeys) {
  for (const char* key : {"F10", "shift+Escape", "alt+space"}) {
    SCOPED_TRACE(key);
    const unsigned long menu = startAndOpenBy(key);
    ASSERT_NE(menu, 0u);
    const WindowFacts main = client_->facts(window_), f = client_->facts(menu);
    EXPECT_TRUE(f.overrideRedirect);
    EXPECT_EQ(f.x, main.x);
    EXPECT_EQ(f.y, main.y);
    expectPictureOf(menu, "system_menu");
    keys({"Escape"});
    EXPECT_TRUE(onlyTheMainWindow());
    EXPECT_FALSE(program_->wait(0ms).has_value());
  }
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

// The window's wait for events ends in time for the dialog's look at its machine: the changed
// file shows with no key pressed, as Refresh shows it.
TEST_F(VolsumWindow, TheChangedMachineFileShowsWithNoKeyPressed) {
  start();
  expectPicture("main");
  std::string text = readFile(machine_);
  replaceAll(text, "label = \"SYSTEM\"", "label = \"WINDOWS\"");
  replaceAll(text, "units_free = 1000\n", "units_free = 40000\n");
  std::ofstream(machine_) << text;
  expectPicture("refreshed");
  EXPECT_FALSE(program_->wait(0ms).has_value());
}

TEST_F(VolsumWindow, TheWheelScrollsTheList) {
  start();
  expectPicture("main");
  const RgbImage main = client_->picture(window_);
  click(kListX, kListY, 5);  // the wheel down over the list
  const RgbImage scrolled = client_->waitForChange(window_, main, 5s);
  EXPECT_GT(compareImages(main, scrolled, kFuzz).blocks, 0);
  click(kListX, kListY, 4);
  expectPicture("main");
  EXPECT_FALSE(program_->wait(0ms).has_value());
}

// The window is wide enough for the whole listing: Ctrl+Right and Ctrl+Left, which scroll a
// list wider than it shows, leave it and its titles where they are (and move no focus).
TEST_F(VolsumWindow, CtrlArrowsMoveNothingWhereTheWholeListingShows) {
  start();
  expectPicture("main");
  const RgbImage main = client_->picture(window_);
  keys({"ctrl+Right", "ctrl+Right", "ctrl+Left", "ctrl+Right"});
  click(kListX, kListY, 5);  // the wheel down: a change that comes after the keys
  const RgbImage scrolled = client_->waitForChange(window_, main, 5s);
  click(kListX, kListY, 4);
  const RgbImage back = client_->waitForChange(window_, scrolled, 5s);
  EXPECT_EQ(compareImages(main, back, kFuzz).blocks, 0);
  EXPECT_FALSE(program_->wait(0ms).has_value());
}

// The list's vertical scroll bar (7 of the 9 lines of the office machine show): a click on an
// arrow scrolls one line, a click on the thumb leaves the list where it is, even where the
// thumb reaches into the lower half of the bar.
constexpr double kBarX = 430.5;       // the vertical bar, inside the list's right edge
constexpr double kUpArrowY = 105.5;   // its arrows
constexpr double kDownArrowY = 55.5;  //
constexpr double kThumbY = 76;        // on the thumb at the top, below the bar's middle

TEST_F(VolsumWindow, AClickOnTheListsScrollThumbLeavesTheListWhereItIs) {
  start();
  expectPicture("main");
  const RgbImage main = client_->picture(window_);
  click(kBarX, kDownArrowY);
  const RgbImage oneDown = client_->waitForChange(window_, main, 5s);
  click(kBarX, kUpArrowY);
  const RgbImage top = client_->waitForChange(window_, oneDown, 5s);
  click(kBarX, kThumbY);
  click(kBarX, kDownArrowY);
  const RgbImage after = client_->waitForPicture(window_, oneDown, 5s);
  EXPECT_GT(compareImages(oneDown, top, kFuzz).blocks, 0);
  EXPECT_EQ(compareImages(oneDown, after, kFuzz).blocks, 0);
  EXPECT_FALSE(program_->wait(0ms).has_value());
}

// The thumb dragged with the pointer: the list follows it a line for every 10 of the 20 pixels
// the thumb can travel (7 of 9 lines show), and stays at its ends however far the pointer goes.
TEST_F(VolsumWindow, DraggingTheListsScrollThumbScrollsTheList) {
  start();
  expectPicture("main");
  const RgbImage main = client_->picture(window_);
  click(kBarX, kDownArrowY);
  const RgbImage oneDown = client_->waitForChange(window_, main, 5s);
  click(kBarX, kUpArrowY);
  const RgbImage top = client_->waitForChange(window_, oneDown, 5s);
  const auto [x, y] = pixelOf(kBarX, kThumbY);
  auto drag = [&](int from, int to) {
    ASSERT_EQ(xdotool(server_->name(), {"mousemove", "--window", std::to_string(window_),
                                        std::to_string(x), std::to_string(from), "mousedown", "1",
                                        "mousemove", "--window", std::to_string(window_),
                                        std::to_string(x), std::to_string(to), "mouseup", "1"}),
              0);
  };
  drag(y, y + 10);  // half the way: one line
  EXPECT_EQ(compareImages(oneDown, client_->waitForPicture(window_, oneDown, 5s), kFuzz).blocks, 0);
  drag(y + 10, y - 200);  // far above the bar: the first line again
  EXPECT_EQ(compareImages(top, client_->waitForPicture(window_, top, 5s), kFuzz).blocks, 0);
  EXPECT_FALSE(program_->wait(0ms).has_value());
}

// The letter map is one glance away: pointing at a drive line names what stands behind its
// letter (here the machine file), in a tooltip that goes when the pointer leaves the line.
TEST_F(VolsumWindow, PointingAtADriveLineShowsWhatItsLetterIsInATooltip) {
  start();
  expectPicture("main");
  const auto [x, y] = pixelOf(20, kFirstLineY);
  ASSERT_EQ(xdotool(server_->name(), {"mousemove", "--window", std::to_string(window_),
                                      std::to_string(x), std::to_string(y)}),
            0);
  const unsigned long tip = otherWindow();
  ASSERT_NE(tip, 0u);
  EXPECT_TRUE(client_->facts(tip).overrideRedirect);
  expectPictureOf(tip, "tooltip");
  const auto [qx, qy] = pixelOf(kQuitX, kQuitY);
  ASSERT_EQ(xdotool(server_->name(), {"mousemove", "--window", std::to_string(window_),
                                      std::to_string(qx), std::to_string(qy)}),
            0);
  EXPECT_TRUE(onlyTheMainWindow());
}

// A remote machine may name a mount point longer than any screen is wide (a server's answer
// may hold megabytes): pointing at its line shows a tip cut to the screen, and the window stays.
TEST_F(VolsumWindow, AMountPointLongerThanTheScreenShowsInATipCutToIt) {
  MetricsServer server(
      testing::nodeFileSystem("/dev/sda1", "ext4", "/", "100000000000", "50000000000") +
      testing::nodeFileSystem("/dev/sdb1", "ext4", "/" + std::string(500000, 'm'), "2000000000",
                              "1000000000"));
  start({"VOLSUM_MACHINE=" + server.url()});
  const auto [x, y] = pixelOf(20, kFirstLineY - 8);  // the second drive, D:
  ASSERT_EQ(xdotool(server_->name(), {"mousemove", "--window", std::to_string(window_),
                                      std::to_string(x), std::to_string(y)}),
            0);
  const unsigned long tip = otherWindow();
  EXPECT_NE(tip, 0u);
  if (tip != 0) {
    EXPECT_LE(client_->facts(tip).width, 1280);
  }
  EXPECT_FALSE(program_->wait(500ms).has_value()) << program_->errors();
}

// What the window's picture shows of the parts drawn at the pixel scale, measured from the
// picture alone: the list's vertical scroll bar (its track's breadth, the down arrow's length,
// the width of its top ring and its triangle), the gauge's ribbon and the shaft's ring above
// it, and the icon's extent.
struct PixelParts {
  int barBreadth = 0, arrowLength = 0, arrowRing = 0, triangleWidth = 0, triangleHeight = 0;
  int ribbonHeight = 0, shaftRing = 0;
  int iconWidth = 0, iconHeight = 0;
};

struct Rgb8 {
  int r = 0, g = 0, b = 0;
};

Rgb8 at(const RgbImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return Rgb8{-1, -1, -1};
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                         static_cast<std::size_t>(x)) *
                        3;
  return Rgb8{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
}

bool isGrey(const RgbImage& image, int x, int y, int level) {
  const Rgb8 c = at(image, x, y);
  return c.r == level && c.g == level && c.b == level;
}

constexpr int kBar = 220, kFace = 204, kWhite = 255, kBlack = 0, kGrey133 = 133;

// The length of the run of pixels that `holds` from (x, y) on in steps of (dx, dy).
int runFrom(int x, int y, int dx, int dy, const std::function<bool(int, int)>& holds) {
  int n = 0;
  while (n < 100000 && holds(x + n * dx, y + n * dy)) ++n;
  return n;
}

class PixelMeasures {
 public:
  PixelMeasures(const RgbImage& image, std::function<std::pair<int, int>(double, double)> pixelOf)
      : image_(image), pixelOf_(std::move(pixelOf)) {}

  PixelParts measure(double barX, double downArrowY) {
    PixelParts p;
    auto [x, y] = pixelOf_(barX, downArrowY);
    auto grey = [&](int level) {
      return [this, level](int px, int py) { return isGrey(image_, px, py, level); };
    };
    // Up from the down arrow to the track above it; the track's breadth across that row.
    while (y > 0 && !isGrey(image_, x, y, kBar)) --y;
    const int track = y;
    const int left = x - runFrom(x, track, -1, 0, grey(kBar)) + 1;
    p.barBreadth = runFrom(left, track, 1, 0, grey(kBar));
    const int middle = left + p.barBreadth / 2;
    // Down the arrow's middle column: its top ring, the face, the triangle, the face, its
    // inner ring and its outer ring at the bottom.
    const int top = track + 1;
    p.arrowRing = runFrom(middle, top, 0, 1, grey(kWhite));
    int row = top + p.arrowRing;
    while (row < image_.height && !isGrey(image_, middle, row, kBlack)) ++row;
    p.triangleHeight = runFrom(middle, row, 0, 1, grey(kBlack));
    p.triangleWidth =
        runFrom(middle, row, 1, 0, grey(kBlack)) + runFrom(middle, row, -1, 0, grey(kBlack)) - 1;
    row += p.triangleHeight;
    while (row < image_.height && !isGrey(image_, middle, row, kGrey133)) ++row;
    row += runFrom(middle, row, 0, 1, grey(kGrey133));
    row += runFrom(middle, row, 0, 1, grey(kBlack));
    p.arrowLength = row - top;
    // The gauge's ribbon (the program draws it green) in the column of 10 units into the
    // gauge, from the bottom up, and the shaft's inner ring (black) above it.
    const auto [gx, gy] = pixelOf_(40, 0);
    int ribbon = gy - 1;
    auto green = [this](int px, int py) {
      const Rgb8 c = at(image_, px, py);
      return c.r == 0 && c.g == 255 && c.b == 0;
    };
    while (ribbon > 0 && !green(gx, ribbon)) --ribbon;
    p.ribbonHeight = runFrom(gx, ribbon, 0, -1, green);
    p.shaftRing = runFrom(gx, ribbon - p.ribbonHeight, 0, -1, grey(kBlack));
    // The icon: what is not the dialog's face between the gauge and the Quit button, below
    // the total line.
    const auto [ix0, iy1] = pixelOf_(264, 0);
    const auto [ix1, iy0] = pixelOf_(318, 28);
    int x0 = image_.width, x1 = -1, y0 = image_.height, y1 = -1;
    for (int py = iy0; py < iy1; ++py) {
      for (int px = ix0; px < ix1; ++px) {
        if (isGrey(image_, px, py, kFace)) continue;
        x0 = std::min(x0, px);
        x1 = std::max(x1, px);
        y0 = std::min(y0, py);
        y1 = std::max(y1, py);
      }
    }
    p.iconWidth = x1 - x0 + 1;
    p.iconHeight = y1 - y0 + 1;
    return p;
  }

 private:
  const RgbImage& image_;
  std::function<std::pair<int, int>(double, double)> pixelOf_;
};

// At 192 dpi (a font configuration of the tests' fonts at twice the resolution, on a screen
// large enough for the dialog) the whole dialog grows with its units: the window twice the
// 96-dpi one, and the parts the window system draws at a size of its own twice theirs too:
// the bevels' rings, the scroll bar and its arrows, the gauge's shaft and the icon (drawn from
// its nearest size). The 192-dpi picture goes next to the test's output.
TEST_F(VolsumWindow, AtTwiceTheResolutionTheScrollBarsArrowsGaugeAndIconGrowTwice) {
  start();
  expectPicture("main");
  const WindowFacts small = client_->facts(window_);
  const RgbImage smallPicture = client_->picture(window_);
  const PixelParts one = PixelMeasures(smallPicture, [&](double x, double y) {
                           return pixelOf(x, y);
                         }).measure(kBarX, kDownArrowY);
  // The 96-dpi measures, as the window system draws them.
  EXPECT_EQ(one.barBreadth, 16);
  EXPECT_EQ(one.arrowLength, 16);
  EXPECT_EQ(one.arrowRing, 1);
  EXPECT_EQ(one.shaftRing, 1);
  EXPECT_EQ(one.ribbonHeight, 20 - 4);  // the program's 20 pixels less two rings a side
  // The drive in the icon's 40 x 40 pixels (transparent round it).
  EXPECT_GT(one.iconWidth, 20);
  EXPECT_LE(one.iconWidth, 40);
  EXPECT_GT(one.iconHeight, 20);
  EXPECT_LE(one.iconHeight, 40);
  EXPECT_GE(one.triangleWidth, 8);
  EXPECT_GE(one.triangleHeight, 3);

  std::string conf = readFile(VOLSUM_SOURCE_DIR "/tests/x11/fonts.conf");
  const std::string dpi = "<double>96</double>";
  ASSERT_NE(conf.find(dpi), std::string::npos);
  replaceAll(conf, dpi, "<double>192</double>");
  const fs::path twice = dir_ / "fonts-192.conf";
  std::ofstream(twice) << conf;
  newServer(ScreenSize{2560, 1600});
  start({"FONTCONFIG_FILE=" + twice.string()});
  const WindowFacts big = client_->facts(window_);
  // The same template through a font twice as large (its measures rounded to whole pixels:
  // 13 x 32 against 7 x 17).
  EXPECT_GE(big.width * 10, small.width * 18);
  EXPECT_GE(big.height * 10, small.height * 18);
  std::this_thread::sleep_for(1s);
  const RgbImage bigPicture = client_->picture(window_);
  fs::create_directories(VOLSUM_X11_OUTPUT);
  writePng((fs::path(VOLSUM_X11_OUTPUT) / "main-192dpi.png").string(), bigPicture);
  const PixelParts two = PixelMeasures(bigPicture, [&](double x, double y) {
                           return pixelOf(x, y);
                         }).measure(kBarX, kDownArrowY);
  EXPECT_EQ(two.barBreadth, 2 * one.barBreadth);
  EXPECT_EQ(two.arrowLength, 2 * one.arrowLength);
  EXPECT_EQ(two.arrowRing, 2 * one.arrowRing);
  EXPECT_EQ(two.shaftRing, 2 * one.shaftRing);
  EXPECT_EQ(two.ribbonHeight, 2 * one.ribbonHeight);
  EXPECT_NEAR(two.triangleWidth, 2 * one.triangleWidth, 2);
  EXPECT_NEAR(two.triangleHeight, 2 * one.triangleHeight, 2);
  EXPECT_GE(two.iconWidth, 2 * one.iconWidth);
  EXPECT_GE(two.iconHeight, 2 * one.iconHeight);
  EXPECT_FALSE(program_->wait(0ms).has_value());
}

// Over another machine the window manager's title names it (the program's name, then the
// machine), and so does the tooltip over a drive's line. The pictures go to the test's output
// for a look: the port differs from run to run, so there is no reference.
TEST_F(VolsumWindow, OverAnotherMachineTheTitleAndTheTooltipNameIt) {
  MetricsServer server(volsum::testing::nodeFileSystem("/dev/sda2", "ext4", "/", "4.87286128e+08",
                                                       "2.01326592e+08") +
                       volsum::testing::nodeFileSystem("/dev/sdb1", "xfs", "/srv/data",
                                                       "1.073741824e+09", "9.58398464e+08"));
  machine_ = server.url();  // what VOLSUM_MACHINE names
  // Where the window manager is installed, it draws the title in the window's frame.
  std::optional<WindowManager> wm;
  if (WindowManager::installed()) wm.emplace(server_->name(), dir_.string());
  start();
  EXPECT_EQ(client_->title(window_), "VOLSUM  - " + server.hostPort());
  const fs::path out = fs::path(VOLSUM_X11_OUTPUT);
  fs::create_directories(out);
  if (wm) {
    ASSERT_TRUE(waitUntil([&] { return client_->facts(window_).frameExtents.size() == 4; }, 5s));
  }
  std::this_thread::sleep_for(500ms);  // drawn
  EXPECT_TRUE(writePng((out / "remote-machine-main.png").string(), framePicture(window_)));
  const auto [x, y] = pixelOf(20, kFirstLineY);
  ASSERT_EQ(xdotool(server_->name(), {"mousemove", "--window", std::to_string(window_),
                                      std::to_string(x), std::to_string(y)}),
            0);
  const unsigned long tip = otherWindow();
  ASSERT_NE(tip, 0u);
  EXPECT_TRUE(client_->facts(tip).overrideRedirect);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(writePng((out / "remote-machine-tooltip.png").string(), client_->picture(tip)));
}

// A machine file refused at Refresh is said in the window: a strip below the dialog while the
// figures are the last good file's, gone at the next good Refresh.
TEST_F(VolsumWindow, ARefusedMachineFileIsSaidInAStripBelowTheDialogUntilAGoodRefresh) {
  start();
  expectPicture("main");
  const int height = client_->facts(window_).height;
  const std::string good = readFile(machine_);
  std::ofstream(machine_, std::ios::app) << "bogus = 1\n";
  keys({"alt+r"});
  EXPECT_TRUE(waitUntil([&] { return client_->facts(window_).height > height; }, 5s));
  const WindowFacts f = client_->facts(window_);
  EXPECT_EQ(f.minHeight, f.height);  // still not resizable
  std::ofstream(machine_) << good;
  keys({"alt+r"});
  EXPECT_TRUE(waitUntil([&] { return client_->facts(window_).height == height; }, 5s));
  expectPicture("main");
}

// Minimise and Hide, by their keys, iconify the real window; without a window manager the
// program takes it off the screen itself, and mapping it again shows the dialog.
TEST_F(VolsumWindow, MinimiseAndHideTakeTheWindowAwayAndMappingItShowsTheDialogAgain) {
  for (const char* key : {"alt+F9", "alt+F11"}) {
    SCOPED_TRACE(key);
    start();
    expectPicture("main");
    keys({key});
    EXPECT_TRUE(waitUntil([&] { return !client_->facts(window_).viewable; }, 5s));
    ASSERT_EQ(xdotool(server_->name(), {"windowmap", std::to_string(window_)}), 0);
    EXPECT_TRUE(waitUntil([&] { return client_->facts(window_).viewable; }, 5s));
    client_->focus(window_);
    expectPicture("main");
    keys({"alt+q"});
    EXPECT_EQ(ended(), std::optional<int>(0)) << program_->errors();
  }
}

TEST_F(VolsumWindow, EveryWayOutEndsTheProgramWithExitZero) {
  struct Way {
    const char* name;
    std::function<void(VolsumWindow&)> act;
  };
  const Way ways[] = {
      {"a click on Quit", [](VolsumWindow& t) { t.click(kQuitX, kQuitY); }},
      {"Alt+Q", [](VolsumWindow& t) { t.keys({"alt+q"}); }},
      {"Alt+F4", [](VolsumWindow& t) { t.keys({"alt+F4"}); }},
      {"the window manager's close box", [](VolsumWindow& t) { t.client_->closeBox(t.window_); }},
      {"Close in the system menu",
       [](VolsumWindow& t) {
         t.keys({"F10", "c"});
       }},
      {"Close in the system menu by Shift+Esc",
       [](VolsumWindow& t) {
         t.keys({"shift+Escape", "c"});
       }},
      {"a click on Close in the system menu",
       [](VolsumWindow& t) {
         t.keys({"F10"});
         const unsigned long menu = t.otherWindow();
         ASSERT_NE(menu, 0u);
         // Its fourth row (Move, Minimize, Hide, Close, Window list): rows of the dialog
         // font's height (17 pixels) and 4 more, below a 3-pixel border.
         ASSERT_EQ(xdotool(t.server_->name(), {"mousemove", "--window", std::to_string(menu), "20",
                                               std::to_string(3 + 3 * 21 + 10), "click", "1"}),
                   0);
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

// The help dialog is modal: the window manager's close on the main window meanwhile only rings
// the bell, and the program goes on.
TEST_F(VolsumWindow, TheMainWindowTakesNoCloseWhileTheHelpIsOpen) {
  const unsigned long help = startAndOpenBy("F1");
  ASSERT_NE(help, 0u);
  client_->closeBox(window_);
  EXPECT_TRUE(waitUntil([&] { return client_->bells() == 1; }, 5s));
  EXPECT_FALSE(program_->wait(200ms).has_value());
  client_->closeBox(help);
  EXPECT_TRUE(onlyTheMainWindow());
  EXPECT_FALSE(program_->wait(0ms).has_value());
}

// Under a real window manager: decorations around both dialogs, minimise to an icon and back
// by the window manager and by the program's own key, Move as the window manager's move, the
// help as a second framed window, and the window manager's close ending the program.
TEST_F(VolsumWindow, UnderAWindowManagerTheDialogsAreDecoratedMinimiseAndCloseAsWindowsDo) {
  if (!WindowManager::installed()) GTEST_SKIP() << "skipped: needs openbox (Debian openbox)";
  WindowManager wm(server_->name(), dir_.string());
  ASSERT_TRUE(wm.ok()) << readFile(dir_ / "openbox.log");
  start();
  auto framed = [&](unsigned long w) {
    const WindowFacts f = client_->facts(w);
    return f.frameExtents.size() == 4 && f.frameExtents[2] > 0 && f.wmState == 1;
  };
  ASSERT_TRUE(waitUntil([&] { return framed(window_); }, 5s))
      << client_->facts(window_).frameExtents.size();
  expectPicture("main");
  auto state = [&] { return client_->facts(window_).wmState; };
  // The window manager's minimise, then its restore (a task bar's click asks for the window).
  ASSERT_EQ(xdotool(server_->name(), {"windowminimize", std::to_string(window_)}), 0);
  EXPECT_TRUE(waitUntil([&] { return state() == 3; }, 5s)) << state();
  ASSERT_EQ(xdotool(server_->name(), {"windowactivate", std::to_string(window_)}), 0);
  EXPECT_TRUE(waitUntil([&] { return state() == 1; }, 5s)) << state();
  expectPicture("main");
  // The program's own minimise.
  keys({"alt+F9"});
  EXPECT_TRUE(waitUntil([&] { return state() == 3; }, 5s)) << state();
  ASSERT_EQ(xdotool(server_->name(), {"windowactivate", std::to_string(window_)}), 0);
  EXPECT_TRUE(waitUntil([&] { return state() == 1; }, 5s)) << state();
  expectPicture("main");
  // Move (Alt+F7) is the window manager's keyboard move.
  const int before = client_->facts(window_).x;
  keys({"alt+F7"});
  std::this_thread::sleep_for(200ms);
  keys({"Right", "Right", "Right", "Return"});
  EXPECT_TRUE(waitUntil([&] { return client_->facts(window_).x > before; }, 5s));
  // The help, decorated too, and Esc.
  keys({"F1"});
  const unsigned long help = otherWindow();
  ASSERT_NE(help, 0u);
  EXPECT_TRUE(waitUntil([&] { return framed(help); }, 5s));
  expectPictureOf(help, "help");
  keys({"Escape"});
  EXPECT_TRUE(onlyTheMainWindow());
  // The window manager's close.
  client_->askToClose(window_);
  EXPECT_EQ(ended(), std::optional<int>(0)) << program_->errors();
  EXPECT_EQ(program_->errors(), "");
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
