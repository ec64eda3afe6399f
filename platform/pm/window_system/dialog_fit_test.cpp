// Dialogs on screens of many sizes: the drive lister's main dialog (wider than 80 columns at
// four dialog units a column) fitted to narrow terminals, kept at its own
// scale on wide ones, its title kept on screens too small for it, laid out again when the
// screen changes size, and its list box paged by keys although it has no tab stop.

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pm/window_system/desktop.h"
#include "platform/pm/window_system/system.h"
#include "platform/pm/window_system/test_dialogs.h"
#include "resources/program_resources.h"

namespace volsum::pm::testing {
namespace {

constexpr USHORT kDialog = 100, kRefresh = 102, kQuit = 103, kHelp = 107, kList = 101;
constexpr USHORT kHeader = 108, kRuler = 110, kTotal = 106, kGauge = 105, kIcon = 256;
constexpr USHORT kItems[] = {kRefresh, kQuit, kHelp, kIcon, kList, kHeader, kRuler, kGauge, kTotal};
constexpr int kLines = 30;
// Printed at the same character position of the header line and of every list line, so that
// the two must stand in the same screen column.
const std::string kMark = "0123456789";

// The drive lister's main dialog as its program has it (compiled from resources/volsum.rc). The
// gauge draws itself here: this test's procedure draws no owner-drawn ribbon.
DialogTemplate listerShape() {
  DialogTemplate t = volsum::resources::volsumProgramResources().dialogs.at(kDialog);
  for (ControlTemplate& c : t.controls) {
    if (c.id == kGauge) c.style &= ~SLS_OWNERDRAW;
  }
  return t;
}

IconResource squareIcon() {
  IconImage image;
  image.cx = image.cy = 32;
  image.palette = {0x00A000};
  image.pixels.assign(32 * 32, 0);
  return IconResource{{image}};
}

std::string lineText(int n) {
  char head[16];
  std::snprintf(head, sizeof head, "line%02d ", n);
  // Longer than the list box is wide at 80 columns: the end is only reached by scrolling.
  return head + kMark + std::string(60, '.') + "end";
}

// Fills the dialog at WM_INITDLG as the lister does: title, headers, lines, total, gauge.
bool fill(HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT& result) {
  if (msg != WM_INITDLG) return false;
  WinSetWindowText(hwnd, "Lister");
  WinSetDlgItemText(hwnd, kHeader, ("header " + kMark).c_str());
  WinSetDlgItemText(hwnd, kRuler, "ruler");
  WinSetDlgItemText(hwnd, kTotal, "grand total");
  for (int n = 1; n <= kLines; ++n) {
    std::string line = lineText(n);
    WinSendDlgItemMsg(hwnd, kList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(line.c_str()));
  }
  for (int tick = 0; tick <= 100; tick += 10) {
    std::string text = std::to_string(tick);
    WinSendDlgItemMsg(hwnd, kGauge, SLM_SETTICKSIZE, MPFROM2SHORT(tick, 10), MPVOID);
    WinSendDlgItemMsg(hwnd, kGauge, SLM_SETSCALETEXT, MPFROMSHORT(tick), MPFROMP(text.c_str()));
  }
  WinSendDlgItemMsg(hwnd, kGauge, SLM_SETSLIDERINFO,
                    MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(40));
  result = MRFROMLONG(FALSE);
  return true;
}

// The cells of the frame and of each control, in the order of kItems.
std::vector<CellRect> shapeOf(HWND frame) {
  std::vector<CellRect> out{currentSystem()->cellRect(frame)};
  for (USHORT id : kItems) out.push_back(currentSystem()->cellRect(WinWindowFromID(frame, id)));
  return out;
}

bool sameRect(const CellRect& a, const CellRect& b) {
  return a.col0 == b.col0 && a.row0 == b.row0 && a.col1 == b.col1 && a.row1 == b.row1;
}

std::string describe(const CellRect& r) {
  std::ostringstream out;
  out << '[' << r.col0 << ',' << r.row0 << " - " << r.col1 << ',' << r.row1 << ')';
  return out.str();
}

// Every control shows at least one cell, all of it inside the frame's border and on the
// screen, and no two share a cell; the frame's title bar is on the screen.
void expectWholeDialogShown(HWND frame, int cols, int rows) {
  std::vector<CellRect> shape = shapeOf(frame);
  const CellRect& f = shape[0];
  EXPECT_GE(f.row0, 0) << "title bar off the top " << describe(f);
  EXPECT_GE(f.col0, 0);
  EXPECT_LE(f.col1, cols) << "frame wider than the screen " << describe(f);
  EXPECT_LE(f.row1, rows - 1) << "frame over the desktop line " << describe(f);
  CellRect inside{f.col0 + 1, f.row0 + 1, f.col1 - 1, f.row1 - 1};
  for (std::size_t i = 1; i < shape.size(); ++i) {
    USHORT id = kItems[i - 1];
    const CellRect& c = shape[i];
    EXPECT_FALSE(c.empty()) << "control " << id << " has no cell";
    EXPECT_TRUE(sameRect(c.intersect(inside), c))
        << "control " << id << " " << describe(c) << " not inside " << describe(inside);
    for (std::size_t k = i + 1; k < shape.size(); ++k) {
      EXPECT_TRUE(c.intersect(shape[k]).empty())
          << "controls " << id << " and " << kItems[k - 1] << " overlap: " << describe(c) << " "
          << describe(shape[k]);
    }
  }
}

class DialogFitTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    resources.dialogs[kDialog] = listerShape();
    resources.pointers[kIcon] = squareIcon();
    gHandler = fill;
  }
  HWND frame() const { return WinQueryActiveWindow(HWND_DESKTOP); }
};

struct ScreenCase {
  int cols, rows;
  int frameCols;       // the frame's width: the screen's when fitted, else today's 112
  const char* golden;  // a golden screen, or null
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.cols << " x " << c.rows; }

class DialogFitSizes : public DialogFitTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(DialogFitSizes, ShowsEveryControlInsideTheFrameAndHeadersAboveTheirColumns) {
  ScreenCase c = GetParam();
  start(c.cols, c.rows);
  std::string screen;
  then([&] {
    expectWholeDialogShown(frame(), c.cols, c.rows);
    CellRect f = currentSystem()->cellRect(frame());
    EXPECT_EQ(f.col1 - f.col0, c.frameCols);
    EXPECT_EQ(rowOf("Lister"), f.row0);
    for (const char* label : {"Refresh", "Quit", "Help", "ruler", "grand total", "line01"}) {
      EXPECT_NE(rowOf(label), -1) << label << " not shown whole";
    }
    // Every button has room for its whole label inside the brackets of the default emphasis,
    // and Quit and Refresh, apart in the template, keep a blank column between them when fitted.
    struct Label {
      USHORT id;
      int width;
    };
    for (Label b : {Label{kRefresh, 7}, Label{kQuit, 4}, Label{kHelp, 4}}) {
      CellRect r = currentSystem()->cellRect(WinWindowFromID(frame(), b.id));
      EXPECT_GE(r.col1 - r.col0, b.width + 2) << "button " << b.id << " " << describe(r);
    }
    CellRect quit = currentSystem()->cellRect(WinWindowFromID(frame(), kQuit));
    CellRect refresh = currentSystem()->cellRect(WinWindowFromID(frame(), kRefresh));
    // (At the dialog's own scale, 112 columns, the template's one unit between them is less
    // than a column, and the labels stand well inside their faces.)
    if (c.frameCols < 112) {
      EXPECT_LT(quit.col1, refresh.col0) << describe(quit) << " " << describe(refresh);
    }
    // The focused Refresh shows its brackets around the whole label.
    int buttons = rowOf("Refresh");
    ASSERT_NE(buttons, -1) << device->text();
    std::string row = device->screen().rowText(buttons);
    std::size_t open = row.rfind('[', row.find("Refresh")), close = row.find(']', open);
    ASSERT_NE(open, std::string::npos) << device->text();
    ASSERT_NE(close, std::string::npos) << device->text();
    EXPECT_EQ(row.substr(open + 1, close - open - 1).find_first_not_of(' '),
              row.substr(open + 1, close - open - 1).find("Refresh"))
        << device->text();
    // The gauge's scale: each number standing alone, in order (none run together).
    int scale = rowOf(" 0 ");
    ASSERT_NE(scale, -1) << device->text();
    std::istringstream words(device->screen().rowText(scale));
    int last = -1, shown = 0;
    for (std::string word; words >> word;) {
      if (word.empty() || word[0] < '0' || word[0] > '9') continue;
      int value = std::stoi(word);
      EXPECT_TRUE(value % 10 == 0 && value > last && value <= 100 && word == std::to_string(value))
          << "scale text \"" << word << "\" after " << last << "\n"
          << device->text();
      last = value;
      ++shown;
    }
    EXPECT_GE(shown, 4) << device->text();
    EXPECT_EQ(last, 100) << device->text();
    int header = rowOf("header "), line = rowOf("line01 ");
    ASSERT_NE(header, -1);
    ASSERT_NE(line, -1);
    EXPECT_EQ(colOf(header, kMark), colOf(line, kMark));
    screen = device->text();
  });
  keys("\x1bq");  // Alt+Q
  EXPECT_EQ(run(kDialog), kQuit);
  if (c.golden != nullptr) compareGolden(screen, c.golden);
}

INSTANTIATE_TEST_SUITE_P(Screens, DialogFitSizes,
                         ::testing::Values(ScreenCase{60, 24, 60, "fit_60x24.txt"},
                                           ScreenCase{80, 24, 80, "fit_80x24.txt"},
                                           ScreenCase{100, 30, 100, nullptr},
                                           ScreenCase{112, 30, 112, nullptr},
                                           ScreenCase{132, 43, 112, "fit_132x43.txt"}));

TEST_F(DialogFitTest, ScreenTooSmallKeepsTheTitleBarAndTheHeadersOnTop) {
  struct Case {
    int cols, rows;
  };
  for (Case c : {Case{60, 15}, Case{40, 10}, Case{20, 6}}) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    start(c.cols, c.rows);
    then([&] {
      EXPECT_EQ(device->screen().rowText(0).substr(0, 3), "┌");
      EXPECT_EQ(rowOf("Lister"), 0);
      EXPECT_EQ(rowOf("header "), 2);
      EXPECT_EQ(rowOf("ruler"), 3);
      // Cut at the bottom: the frame's lower border is not on the screen.
      EXPECT_EQ(device->text().find("└"), std::string::npos) << device->text();
    });
    keys("\x1bq");
    EXPECT_EQ(run(kDialog), kQuit);
    stop();
  }
}

TEST_F(DialogFitTest, ResizeLaysTheDialogOutAgain) {
  start(132, 43);
  std::vector<CellRect> wide, narrow, wideAgain;
  then([&] {
    wide = shapeOf(frame());
    device->resize(80, 24);
  });
  then([&] {
    narrow = shapeOf(frame());
    expectWholeDialogShown(frame(), 80, 24);
    EXPECT_NE(rowOf("Refresh"), -1);
    device->resize(132, 43);
  });
  then([&] { wideAgain = shapeOf(frame()); });
  keys("\x1bq");
  EXPECT_EQ(run(kDialog), kQuit);
  ASSERT_EQ(wide.size(), wideAgain.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    EXPECT_TRUE(sameRect(wide[i], wideAgain[i])) << i << ": " << describe(wideAgain[i]);
  }
  EXPECT_EQ(narrow[0].col1 - narrow[0].col0, 80);
  EXPECT_EQ(wide[0].col1 - wide[0].col0, 112);
}

// Paging keys with the focus on a button: the list box scrolls, its selection and the focus
// stay, and Enter still presses the focused button.
TEST_F(DialogFitTest, PagingKeysScrollTheListBoxWithoutATabStop) {
  struct Case {
    const char* name;
    std::string keys;
    std::vector<int> shown, hidden;
  };
  const std::string pgDn = "\x1b[6~", pgUp = "\x1b[5~", home = "\x1b[H", end = "\x1b[F";
  const std::string ctrlDown = "\x1b[1;5B", ctrlUp = "\x1b[1;5A";
  const Case cases[] = {
      {"PgDn to the last line", pgDn + pgDn + pgDn + pgDn, {30}, {1, 22}},
      {"one PgDn", pgDn, {8, 15}, {7, 16}},
      {"End", end, {23, 30}, {22}},
      {"End then PgUp", end + pgUp, {16, 23}, {15, 24}},
      {"End then Home", end + home, {1, 8}, {9, 30}},
      {"Ctrl+Down twice, Ctrl+Up once", ctrlDown + ctrlDown + ctrlUp, {2, 9}, {1, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    start(80, 24);
    HWND focusBefore = 0, focusAfter = 0;
    then([&] { focusBefore = WinQueryFocus(HWND_DESKTOP); });
    keys(c.keys);
    then([&] {
      focusAfter = WinQueryFocus(HWND_DESKTOP);
      for (int n : c.shown) EXPECT_NE(rowOf(lineText(n).substr(0, 7)), -1) << "line " << n;
      for (int n : c.hidden) EXPECT_EQ(rowOf(lineText(n).substr(0, 7)), -1) << "line " << n;
    });
    keys("\r");
    EXPECT_EQ(run(kDialog), kRefresh);
    EXPECT_EQ(focusAfter, focusBefore);
    EXPECT_EQ(gLog, (std::vector<std::string>{"INITDLG", "COMMAND 102"}));
    stop();
  }
}

// A button narrower than its label inside the brackets: the label takes the whole face, and
// when even that is too narrow, the part around the mnemonic (underlined) is shown.
TEST_F(DialogFitTest, NarrowButtonsKeepTheirMnemonicReadable) {
  struct Case {
    const char* text;
    SHORT cx;  // dialog units: four a column here
    const char* shown;
    char32_t mnemonic;
  };
  const Case cases[] = {
      {"~Refresh", 44, "[ Refresh ]", U'R'},
      {"~Refresh", 32, "Refresh", U'R'},
      {"~Refresh", 20, "Refre", U'R'},
      {"Refres~h", 20, "fresh", U'h'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.cx));
    ControlTemplate button = pushButton(kRefresh, c.text, 4, 4, BS_DEFAULT);
    button.cx = c.cx;
    resources.dialogs[kDialog] = dialog(kDialog, 120, 40, {button});
    gHandler = nullptr;
    start(60, 20);
    then([&] {
      HWND b = WinWindowFromID(frame(), kRefresh);
      CellRect r = currentSystem()->cellRect(b);
      std::string row = device->screen().rowText(r.row0);
      EXPECT_NE(row.find(c.shown), std::string::npos) << row;
      int col = colOf(r.row0, c.shown);
      bool underlined = false;
      for (int x = r.col0; x < r.col1; ++x) {
        const Cell& cell = device->screen().at(x, r.row0);
        if (cell.ch == c.mnemonic && (cell.attr & kUnderline) != 0) underlined = true;
      }
      EXPECT_TRUE(underlined);
      EXPECT_GE(col, r.col0);
    });
    keys("\r");
    EXPECT_EQ(run(kDialog), kRefresh);
    stop();
  }
}

// The desktop lines fill the rows above the dialog, then the room beside it, and never a cell
// of the dialog.
TEST_F(DialogFitTest, DesktopLinesGoWhereNoWindowIs) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 30; ++n) lines.push_back("mount" + std::to_string(n) + " /srv/disk");
  setDesktopLines(lines);
  start(132, 43);
  std::vector<std::string> rows;
  CellRect f;
  then([&] {
    f = currentSystem()->cellRect(frame());
    for (int row = 0; row < 43; ++row) rows.push_back(device->screen().rowText(row));
  });
  keys("\x1bq");
  run(kDialog);
  setDesktopLines({});
  ASSERT_EQ(f.row0, 23);  // 19 rows at the bottom of 42
  for (int row = 0; row < 23; ++row) {
    EXPECT_EQ(rows[static_cast<std::size_t>(row)].rfind("mount" + std::to_string(row + 1) + " ", 0),
              0u)
        << rows[static_cast<std::size_t>(row)];
  }
  // Beside the frame, one blank after its right border; the frame's own cells are untouched.
  std::u32string beside = decodeUtf8(rows[23]);
  EXPECT_EQ(beside.substr(0, 1), U"┌");
  EXPECT_EQ(beside.substr(112), U" mount24 /srv/disk");
  EXPECT_EQ(decodeUtf8(rows[29]).substr(112), U" mount30 /srv/disk");
  EXPECT_EQ(decodeUtf8(rows[30]).substr(111), U"│");  // rows end at their last character
  EXPECT_EQ(decodeUtf8(rows[41]).substr(0, 1), U"└");
}

// Lines that do not all fit end with a line that says how many more there are and where to
// see them, in place of the last lines that would fit; lines that fit have no such line.
TEST_F(DialogFitTest, DesktopLinesThatDoNotFitEndWithHowManyMore) {
  struct Case {
    int lines;
    std::string command;
    std::vector<std::string> notice;
    std::vector<std::u32string> rows;  ///< the rows above the frame, from the top
  };
  const Case cases[] = {
      {30,
       "drivemap",
       {},
       {U"mount1 /srv/disk", U"mount2 /srv/disk", U"mount3 /srv/disk",
        U"\u2026 and 27 more (drivemap)"}},
      {5,
       "drivemap",
       {},
       {U"mount1 /srv/disk", U"mount2 /srv/disk", U"mount3 /srv/disk",
        U"\u2026 and 2 more (drivemap)"}},
      {5,
       "",
       {},
       {U"mount1 /srv/disk", U"mount2 /srv/disk", U"mount3 /srv/disk", U"\u2026 and 2 more"}},
      {4,
       "drivemap",
       {},
       {U"mount1 /srv/disk", U"mount2 /srv/disk", U"mount3 /srv/disk", U"mount4 /srv/disk"}},
      // A notice (a refusal at Refresh) comes first and is never what the cut takes away.
      {30,
       "drivemap",
       {"Refused at Refresh", "why"},
       {U"Refused at Refresh", U"why", U"mount1 /srv/disk", U"\u2026 and 29 more (drivemap)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines");
    std::vector<std::string> lines;
    for (int n = 1; n <= c.lines; ++n) lines.push_back("mount" + std::to_string(n) + " /srv/disk");
    setDesktopLines(lines);
    setDesktopNotice(c.notice);
    setDesktopMoreCommand(c.command);
    start(80, 24);
    std::vector<std::u32string> rows;
    CellRect f;
    then([&] {
      f = currentSystem()->cellRect(frame());
      for (int row = 0; row < f.row0; ++row)
        rows.push_back(decodeUtf8(device->screen().rowText(row)));
    });
    keys("\x1bq");
    run(kDialog);
    stop();
    setDesktopLines({});
    setDesktopNotice({});
    setDesktopMoreCommand("");
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(DialogFitTest, KeyHintsFitEightyColumnsMostNeededFirst) {
  start(80, 24);
  std::string hints;
  then([&] { hints = device->screen().rowText(23); });
  keys("\x1bq");
  run(kDialog);
  EXPECT_EQ(hints.rfind(" F1 Help  Alt+F4 Close  F10 Menu  ", 0), 0u) << hints;
  EXPECT_NE(hints.find("  Ctrl+W Window List"), std::string::npos) << hints;
}

// The sideways keys are named while the active dialog's list is wider than it shows, before
// the Window List's key; a key that does not fit whole is left out, never cut. Over the help
// dialog (no list) the line is as without them.
TEST_F(DialogFitTest, KeyHintsNameTheSidewaysKeysWhileTheListIsWiderThanItShows) {
  struct Case {
    int cols, rows;
    const char* main;
    const char* help;
  } cases[] = {
      {132, 43, " F1 Help  Alt+F4 Close  F10 Menu  Ctrl+W Window List",
       " F1 Help  Alt+F4 Close  F10 Menu  Ctrl+W Window List"},
      {80, 24, " F1 Help  Alt+F4 Close  F10 Menu  Ctrl+Left/Right Scroll  Ctrl+W Window List",
       " F1 Help  Alt+F4 Close  F10 Menu  Ctrl+W Window List"},
      {60, 24, " F1 Help  Alt+F4 Close  F10 Menu  Ctrl+Left/Right Scroll",
       " F1 Help  Alt+F4 Close  F10 Menu  Ctrl+W Window List"},
  };
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    constexpr USHORT kHelpDialog = 200;
    resources.dialogs[kHelpDialog] = dialog(kHelpDialog, 100, 40, {pushButton(1, "OK", 10, 10)});
    gHandler = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT& result) {
      if (msg != WM_HELP) return fill(hwnd, msg, mp1, mp2, result);
      WinDlgBox(HWND_DESKTOP, hwnd, nullptr, NULLHANDLE, kHelpDialog, nullptr);
      result = MRFROMLONG(0);
      return true;
    };
    start(c.cols, c.rows);
    std::string main, help;
    then([&] { main = trimmed(device->screen().rowText(c.rows - 1)); });
    keys("\x1bOP");  // F1: the help dialog over the lister
    then([&] { help = trimmed(device->screen().rowText(c.rows - 1)); });
    keys("\x1b\x1bq");
    run(kDialog);
    stop();
    EXPECT_EQ(main, c.main);
    EXPECT_EQ(help, c.help);
  }
}

}  // namespace
}  // namespace volsum::pm::testing
