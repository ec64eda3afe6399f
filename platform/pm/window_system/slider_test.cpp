// The slider: tick sizes, scale texts, shaft dimensions, the arm at an increment and the
// owner-drawn ribbon strip, as a read-only gauge with 101 increments; and a slider the user
// moves, whose answers about places (ticks, the arm in pixels, a press) agree with where it
// painted its parts, in cells and in pixels.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include "platform/pm/window_system/fake_desktop.h"
#include "platform/pm/window_system/frame.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/system.h"
#include "platform/pm/window_system/system_colors.h"
#include "platform/pm/window_system/test_dialogs.h"

namespace volsum::pm::testing {
namespace {

// The window cell (x from the left, y from the top) that a window pixel point falls in: a cell
// is 8 x 16 pixels from the desktop's lower left (worked out here, apart from the surface).
CellPos cellOfPoint(HWND hwnd, LONG x, LONG y) {
  System* s = currentSystem();
  const POINTL o = s->desktopOrigin(hwnd);
  const int col = static_cast<int>(floorDiv(o.x + x, kCellWidth));
  const int row = s->desktopRows() - 1 - static_cast<int>(floorDiv(o.y + y, kCellHeight));
  const CellRect r = s->cellRect(hwnd);
  return CellPos{col - r.col0, row - r.row0};
}

class SliderTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    ControlTemplate gauge{WC_SLIDER,
                          "",
                          105,
                          20,
                          0,
                          240,
                          28,
                          WS_VISIBLE | SLS_HORIZONTAL | SLS_BOTTOM | SLS_SNAPTOINCREMENT |
                              SLS_OWNERDRAW | SLS_READONLY | SLS_RIBBONSTRIP,
                          {presParamText(PP_FONTNAMESIZE, "10.System Monospaced")},
                          sliderControlData(101, 0)};
    resources.dialogs[100] = dialog(100, 300, 60, {pushButton(103, "~Quit", 260, 0), gauge});
    start(100, 30);
  }

  MRESULT gauge(ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinSendDlgItemMsg(dialogWindow, 105, msg, mp1, mp2);
  }

  // The gauge set-up of a drive lister: shaft 20, ticks 4 / 7 / 10, labels every 10.
  void setUp(int arm) {
    gauge(SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SHAFTDIMENSIONS, 0), MPFROMLONG(20));
    gauge(SLM_SETTICKSIZE, MPFROM2SHORT(SMA_SETALLTICKS, 4), MPVOID);
    for (int tick = 0; tick <= 100; tick += 10) {
      std::string text = std::to_string(tick);
      gauge(SLM_SETTICKSIZE, MPFROM2SHORT(tick, 10), MPVOID);
      gauge(SLM_SETSCALETEXT, MPFROMSHORT(tick), MPFROMP(text.c_str()));
    }
    for (int tick = 5; tick < 100; tick += 10)
      gauge(SLM_SETTICKSIZE, MPFROM2SHORT(tick, 7), MPVOID);
    gauge(SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
          MPFROMLONG(arm));
  }

  // Installs a procedure that sets the gauge up and draws (or declines) the ribbon.
  void install(int arm, bool drawRibbon) {
    gHandler = [this, arm, drawRibbon](HWND hwnd, ULONG msg, MPARAM, MPARAM mp2, MRESULT& result) {
      if (msg == WM_INITDLG) {
        dialogWindow = hwnd;
        setUp(arm);
        return false;
      }
      if (msg == WM_DRAWITEM) {
        auto* item = static_cast<OWNERITEM*>(PVOIDFROMMP(mp2));
        parts.push_back(item->idItem);
        if (item->idItem == SDA_RIBBONSTRIP && drawRibbon) {
          WinFillRect(item->hps, &item->rclItem, CLR_GREEN);
          result = MRFROMLONG(TRUE);
          return true;
        }
        result = MRFROMLONG(FALSE);
        return true;
      }
      return false;
    };
  }

  CellRect cells() { return currentSystem()->cellRect(WinWindowFromID(dialogWindow, 105)); }

  HWND dialogWindow = 0;
  std::vector<LONG> parts;
};

TEST_F(SliderTest, KeepsTickSizesScaleTextsAndTheArm) {
  install(75, true);
  std::vector<int> sizes;
  std::string fifty, three;
  int arm = -1, clamped = -1, shaft = -1, badTick = -1;
  then([&] {
    for (int tick : {0, 3, 5, 10, 95, 100}) {
      sizes.push_back(SHORT1FROMMR(gauge(SLM_QUERYTICKSIZE, MPFROMSHORT(tick), MPVOID)));
    }
    char buffer[8] = "x";
    gauge(SLM_QUERYSCALETEXT, MPFROM2SHORT(50, sizeof buffer), MPFROMP(buffer));
    fifty = buffer;
    gauge(SLM_QUERYSCALETEXT, MPFROM2SHORT(3, sizeof buffer), MPFROMP(buffer));
    three = buffer;
    arm = SHORT1FROMMR(gauge(SLM_QUERYSLIDERINFO,
                             MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPVOID));
    shaft = SHORT1FROMMR(gauge(SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SHAFTDIMENSIONS, 0), MPVOID));
    badTick = static_cast<int>(LONGFROMMR(gauge(SLM_SETTICKSIZE, MPFROM2SHORT(101, 3), MPVOID)));
    gauge(SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
          MPFROMLONG(150));
    clamped = SHORT1FROMMR(gauge(SLM_QUERYSLIDERINFO,
                                 MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPVOID));
  });
  run(100);
  EXPECT_EQ(sizes, (std::vector<int>{10, 4, 7, 10, 7, 10}));
  EXPECT_EQ(fifty, "50");
  EXPECT_EQ(three, "");
  EXPECT_EQ(arm, 75);
  EXPECT_EQ(shaft, 20);
  EXPECT_EQ(badTick, 0);
  EXPECT_EQ(clamped, 100);
}

TEST_F(SliderTest, DrawsTicksLabelsArmAndTheOwnersRibbon) {
  install(50, true);
  CellRect r;
  std::string labels, ticks, shaft;
  std::vector<Cell> shaftCells;
  then([&] {
    r = cells();
    auto cut = [&](int row) {
      std::u32string chars = decodeUtf8(device->screen().rowText(row));
      chars.resize(static_cast<std::size_t>(r.col1), U' ');
      std::string out;
      for (int c = r.col0; c < r.col1; ++c) appendUtf8(out, chars[static_cast<std::size_t>(c)]);
      return out;
    };
    labels = cut(r.row1 - 3);
    ticks = cut(r.row1 - 2);
    shaft = cut(r.row1 - 1);
    for (int c = r.col0; c < r.col1; ++c) shaftCells.push_back(device->screen().at(c, r.row1 - 1));
  });
  run(100);
  // Owner drawing is offered part by part, in drawing order.
  ASSERT_GE(parts.size(), 4u);
  EXPECT_EQ(std::vector<LONG>(parts.begin(), parts.begin() + 4),
            (std::vector<LONG>{SDA_BACKGROUND, SDA_SLIDERSHAFT, SDA_RIBBONSTRIP, SDA_SLIDERARM}));
  // 60 columns: increments 0 ... 100 over columns 1 ... 58.
  EXPECT_EQ(r.col1 - r.col0, 60);
  // Each label stands centred over a long (10) tick; long, middle (7) and short (4) ticks
  // show as eighths of a cell: 10 -> 5, 7 -> 3, 4 -> 2.
  std::u32string labelRow = decodeUtf8(labels), tickRow = decodeUtf8(ticks);
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < labelRow.size();) {
    if (labelRow[i] == U' ') {
      ++i;
      continue;
    }
    std::size_t j = i;
    std::string label;
    while (j < labelRow.size() && labelRow[j] != U' ') appendUtf8(label, labelRow[j++]);
    seen.push_back(label);
    EXPECT_EQ(tickRow[i + (j - i - 1) / 2], U'▅') << label;
    i = j;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60", "70", "80",
                                            "90", "100"}));
  EXPECT_EQ(tickRow.substr(0, 8), U" ▅▂▂▃▂▂▅");
  int arm = 1 + (50 * 57 + 50) / 100;  // the column of increment 50
  EXPECT_EQ(decodeUtf8(shaft)[static_cast<std::size_t>(arm)], U'█');
  for (int c = 1; c < arm; ++c) {
    EXPECT_EQ(shaftCells[static_cast<std::size_t>(c)].bg, (Rgb{0, 255, 0})) << c;
  }
  EXPECT_NE(shaftCells[static_cast<std::size_t>(arm + 1)].bg, (Rgb{0, 255, 0}));
}

TEST_F(SliderTest, DrawsTheRibbonItselfWhenTheOwnerDeclines) {
  install(10, false);
  Cell ribbon{}, rest{};
  then([&] {
    CellRect r = cells();
    ribbon = device->screen().at(r.col0 + 2, r.row1 - 1);
    rest = device->screen().at(r.col0 + 20, r.row1 - 1);
  });
  run(100);
  EXPECT_EQ(ribbon.bg, (Rgb{0, 0, 160}));
  EXPECT_EQ(rest.ch, U'░');
}

TEST_F(SliderTest, ReadOnlySliderTakesNoFocusNorKeys) {
  install(30, true);
  int arm = -1;
  keys("\t\x1b[C\x1b[C");
  then([&] {
    arm = SHORT1FROMMR(gauge(SLM_QUERYSLIDERINFO,
                             MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPVOID));
  });
  run(100);
  EXPECT_EQ(arm, 30);
}

// ---- a slider the user moves ------------------------------------------------------------------

constexpr USHORT kSlider = 106;
constexpr int kIncrements = 11;
constexpr int kTickPixels = 6;  // ticks of less than a cell: one row of them in cells

ControlTemplate movableSlider(ULONG position) {
  return ControlTemplate{WC_SLIDER, "",
                         kSlider,   20,
                         0,         240,
                         48,        WS_VISIBLE | WS_TABSTOP | SLS_HORIZONTAL | position,
                         {},        sliderControlData(kIncrements, 0)};
}

// Ticks at every increment and a scale text ("0" to "10") at each, the arm at 0; keeps the
// slider and the arm's changes the owner is told of.
Handler movableSliderHandler(HWND& slider, std::vector<int>& changes) {
  return [&slider, &changes](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT&) {
    if (msg == WM_INITDLG) {
      slider = WinWindowFromID(hwnd, kSlider);
      WinSendDlgItemMsg(hwnd, kSlider, SLM_SETTICKSIZE, MPFROM2SHORT(SMA_SETALLTICKS, kTickPixels),
                        MPVOID);
      for (int i = 0; i < kIncrements; ++i) {
        const std::string text = std::to_string(i);
        WinSendDlgItemMsg(hwnd, kSlider, SLM_SETSCALETEXT, MPFROMSHORT(i), MPFROMP(text.c_str()));
      }
    }
    if (msg == WM_CONTROL && SHORT1FROMMP(mp1) == kSlider && SHORT2FROMMP(mp1) == SLN_CHANGE) {
      changes.push_back(static_cast<int>(LONGFROMMP(mp2)));
    }
    return false;
  };
}

POINTL tickPosition(HWND slider, int tick) {
  const MRESULT r = WinSendMsg(slider, SLM_QUERYTICKPOS, MPFROMSHORT(tick), MPVOID);
  return POINTL{static_cast<SHORT>(SHORT1FROMMR(r)), static_cast<SHORT>(SHORT2FROMMR(r))};
}

int armIncrement(HWND slider) {
  return SHORT1FROMMR(WinSendMsg(slider, SLM_QUERYSLIDERINFO,
                                 MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPVOID));
}

class MovableSliderTest : public PmTest {
 protected:
  void startWith(ULONG position) {
    resources.dialogs[100] =
        dialog(100, 300, 80, {pushButton(103, "~Quit", 260, 60), movableSlider(position)});
    start(100, 30);
    gHandler = movableSliderHandler(sliderWindow, changes);
  }
  HWND slider() const { return sliderWindow; }

  HWND sliderWindow = 0;
  std::vector<int> changes;
};

// Where the slider stands in its window decides where its ticks and scale texts go: under a
// shaft at the top, above one at the bottom, and shaft, ticks and texts centred together in
// between. Wherever that is, SLM_QUERYTICKPOS names the column a tick was painted in and the
// shaft's row, and each scale text starts over its tick.
TEST_F(MovableSliderTest, TickPositionsAnswerWhereTheTicksAndTextsWerePainted) {
  struct Case {
    const char* name;
    ULONG position;
    int shaftRow, tickRow, textRow;  // rows of the slider's 6
    char32_t tick;
  };
  const Case cases[] = {
      {"top", SLS_TOP, 0, 1, 2, U'│'},
      {"bottom", SLS_BOTTOM, 5, 4, 3, U'▃'},  // 6 of 16 pixels: three eighths
      {"centre", SLS_CENTER, 3, 2, 1, U'▃'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startWith(c.position);
    CellRect r;
    std::vector<int> painted, queried, queriedRows;
    std::u32string shaft, texts;
    then([&] {
      HWND hwnd = slider();
      r = currentSystem()->cellRect(hwnd);
      const auto& screen = device->screen();
      for (int col = r.col0; col < r.col1; ++col) {
        if (screen.at(col, r.row0 + c.tickRow).ch == c.tick) painted.push_back(col - r.col0);
        shaft.push_back(screen.at(col, r.row0 + c.shaftRow).ch);
        texts.push_back(screen.at(col, r.row0 + c.textRow).ch);
      }
      for (int i = 0; i < kIncrements; ++i) {
        const POINTL at = tickPosition(hwnd, i);
        const CellPos cell = cellOfPoint(hwnd, at.x, at.y - 1);  // just under the shaft's top
        queried.push_back(cell.col);
        queriedRows.push_back(cell.row);
      }
    });
    run(100);
    ASSERT_EQ(r.row1 - r.row0, 6);
    EXPECT_EQ(painted.size(), static_cast<std::size_t>(kIncrements));
    EXPECT_EQ(queried, painted);
    EXPECT_EQ(queriedRows, std::vector<int>(kIncrements, c.shaftRow));
    ASSERT_EQ(queried.size(), static_cast<std::size_t>(kIncrements));
    // The shaft's end columns are its edges; the shade runs between them.
    EXPECT_EQ(shaft.front(), U' ');
    EXPECT_EQ(shaft.back(), U' ');
    EXPECT_EQ(shaft.rfind(U'░'), shaft.size() - 2);
    EXPECT_EQ(shaft[static_cast<std::size_t>(queried[0])], U'█');  // the arm at 0
    for (int i = 0; i < kIncrements; ++i) {
      const std::u32string text = decodeUtf8(std::to_string(i));
      EXPECT_EQ(
          texts.substr(static_cast<std::size_t>(queried[static_cast<std::size_t>(i)]), text.size()),
          text)
          << i;
    }
    stop();
  }
}

// An arm position in pixels from the first increment goes to the nearest increment (60 columns:
// increments 0 ... 10 over columns 1 ... 58, 8 pixels a column), clamped to the ends; the arm's
// position read back in pixels is its tick's distance from the first tick.
TEST_F(MovableSliderTest, ArmPositionsInPixelsGoToTheNearestIncrement) {
  struct Case {
    SHORT pixels;
    int increment;
  };
  const Case cases[] = {
      {0, 0},   {456, 10}, {5000, 10}, {-40, 0}, {200, 4},  // column 25 of 57: 4.39 increments
      {230, 5},                                             // column 28: 4.91
      {48, 1},                                              // column 6: 1.05
  };
  startWith(SLS_BOTTOM);
  std::vector<int> arms;
  std::vector<std::pair<int, int>> ranges, expectedRanges;
  then([&] {
    HWND hwnd = slider();
    for (const Case& c : cases) {
      WinSendMsg(hwnd, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE),
                 MPFROMSHORT(c.pixels));
      arms.push_back(armIncrement(hwnd));
      const MRESULT r = WinSendMsg(hwnd, SLM_QUERYSLIDERINFO,
                                   MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE), MPVOID);
      ranges.emplace_back(SHORT1FROMMR(r), SHORT2FROMMR(r));
      const LONG first = tickPosition(hwnd, 0).x;
      expectedRanges.emplace_back(tickPosition(hwnd, arms.back()).x - first,
                                  tickPosition(hwnd, kIncrements - 1).x - first);
    }
  });
  run(100);
  std::vector<int> expected;
  for (const Case& c : cases) expected.push_back(c.increment);
  EXPECT_EQ(arms, expected);
  EXPECT_EQ(ranges, expectedRanges);
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.front().second, 57 * 8);
  EXPECT_TRUE(changes.empty());  // set by the program: the owner is not told
}

// A press takes the keyboard and puts the arm at the increment nearest the pointer; the arrow
// keys move it by one, Home and End to the ends; the owner hears of each change once.
TEST_F(MovableSliderTest, APressAndTheKeysMoveTheArmAndTellTheOwner) {
  startWith(SLS_BOTTOM);
  std::vector<int> arms;
  bool focused = false;
  auto press = [&](int tick, int shift) {
    then([&, tick, shift] {
      HWND hwnd = slider();
      const POINTL at = tickPosition(hwnd, tick);
      WinSendMsg(hwnd, WM_BUTTON1DOWN, MPFROM2SHORT(at.x + shift, at.y - 4), MPVOID);
      focused = WinQueryFocus(HWND_DESKTOP) == hwnd;
      arms.push_back(armIncrement(hwnd));
    });
  };
  auto look = [&] { then([&] { arms.push_back(armIncrement(slider())); }); };
  press(7, 0);
  press(7, 8);  // a column right of tick 7: still nearest to it
  press(3, -8);
  // Columns 20 and 21: 19 and 20 columns along, where increments 3 and 4 stand at 17.1 and
  // 22.8 (57 columns for 10 increments).
  for (int col : {20, 21}) {
    then([&, col] {
      HWND hwnd = slider();
      const POINTL first = tickPosition(hwnd, 0);  // the middle of column 1
      WinSendMsg(hwnd, WM_BUTTON1DOWN, MPFROM2SHORT(first.x - 4 + (col - 1) * 8, first.y - 4),
                 MPVOID);
      arms.push_back(armIncrement(hwnd));
    });
  }
  keys("\x1b[C");  // Right
  look();
  keys("\x1b[F");  // End
  look();
  keys("\x1b[C");  // Right at the end: no change
  look();
  keys("\x1b[H\x1b[D");  // Home, then Left at the start
  look();
  then([&] {
    HWND hwnd = slider();
    const POINTL far = tickPosition(hwnd, kIncrements - 1);
    WinSendMsg(hwnd, WM_BUTTON1DOWN, MPFROM2SHORT(far.x + 200, far.y - 4), MPVOID);
    arms.push_back(armIncrement(hwnd));
  });
  run(100);
  EXPECT_TRUE(focused);
  EXPECT_EQ(arms, (std::vector<int>{7, 7, 3, 3, 4, 5, 10, 10, 0, 10}));
  EXPECT_EQ(changes, (std::vector<int>{7, 3, 4, 5, 10, 0, 10}));
}

// ---- the same slider in pixels ----------------------------------------------------------------

using PixelDesktop = FakeDesktop;

class PixelSliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resources.dialogs[100] = dialog(100, 300, 80, {movableSlider(SLS_BOTTOM)}, 0);
    setProgramResources(&resources);
    auto d = std::make_unique<PixelDesktop>();
    desk = d.get();
    setNextDevice(std::move(d));
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    gHandler = movableSliderHandler(sliderWindow, changes);
  }
  void TearDown() override {
    gHandler = nullptr;
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    setProgramResources(nullptr);
  }

  ResourceSet resources;
  PixelDesktop* desk = nullptr;
  HAB hab = 0;
  HMQ hmq = 0;
  HWND sliderWindow = 0;
  std::vector<int> changes;
};

// In pixels the ticks are lines a pixel wide that keep a pixel from the shaft: SLM_QUERYTICKPOS
// names the column each was painted in and the shaft's top; the arm's position in pixels is
// its tick's distance from the first; a press at a tick puts the arm there.
TEST_F(PixelSliderTest, TickPositionsArmPositionsAndPressesAgreeWithThePaintedTicks) {
  HWND dialogWindow =
      WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, recordingProc, NULLHANDLE, 100, nullptr);
  ASSERT_NE(dialogWindow, 0u);
  HWND hwnd = WinWindowFromID(dialogWindow, kSlider);
  std::vector<int> painted, queried, tops;
  std::vector<int> arms;
  std::pair<int, int> range;
  int shaftTop = -1, sliderWidth = 0;
  desk->then([&] {
    PixelDesktop::Picture& picture = desk->pictures[dialogWindow];
    const Window& w = *currentSystem()->window(hwnd);
    const int left = static_cast<int>(w.x);
    const int top = picture.height - static_cast<int>(w.y) - static_cast<int>(w.cy);
    sliderWidth = static_cast<int>(w.cx);
    for (int i = 0; i < kIncrements; ++i) {
      const POINTL at = tickPosition(hwnd, i);
      queried.push_back(static_cast<int>(at.x));
      tops.push_back(static_cast<int>(w.cy - at.y));
    }
    shaftTop = tops.front();
    // The ticks' top row (above the focus mark round the arm).
    for (int x = 0; x < static_cast<int>(w.cx); ++x) {
      if (picture.at(left + x, top + shaftTop - 1 - kTickPixels) == kTextColor)
        painted.push_back(x);
    }
    EXPECT_EQ(picture.at(left + queried[5], top + shaftTop - 1), kDialogColor);  // the gap
    EXPECT_EQ(picture.at(left + queried[5], top + shaftTop - 1 - kTickPixels), kTextColor);
    EXPECT_NE(picture.at(left + queried[5], top + shaftTop - 2 - kTickPixels), kTextColor);
    EXPECT_NE(picture.at(left + w.cx / 2, top + shaftTop), kDialogColor);  // the shaft's ring
    EXPECT_EQ(picture.at(left + w.cx / 2, top + shaftTop - 1), kDialogColor);
    // 420 pixels wide: the increments from 8 to 411 (half the widest scale text, "10", and a
    // pixel in from the ends), 40.3 pixels apart: 6 at 249.8, 7 at 290.1.
    for (int x : {269, 270, 252}) {
      WinSendMsg(hwnd, WM_BUTTON1DOWN, MPFROM2SHORT(x, 3), MPVOID);
      arms.push_back(armIncrement(hwnd));
    }
    const MRESULT r = WinSendMsg(hwnd, SLM_QUERYSLIDERINFO,
                                 MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE), MPVOID);
    range = {SHORT1FROMMR(r), SHORT2FROMMR(r)};
    WinSendMsg(hwnd, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE),
               MPFROMSHORT(queried[2] - queried[0] + 1));
    arms.push_back(armIncrement(hwnd));
  });
  WinProcessDlg(dialogWindow);
  EXPECT_EQ(painted, queried);
  EXPECT_EQ(tops, std::vector<int>(kIncrements, shaftTop));
  ASSERT_EQ(queried.size(), static_cast<std::size_t>(kIncrements));
  EXPECT_EQ(sliderWidth, 420);
  EXPECT_EQ(arms, (std::vector<int>{6, 7, 6, 2}));
  EXPECT_EQ(range, std::make_pair(queried[6] - queried[0], queried[10] - queried[0]));
  EXPECT_EQ(changes, (std::vector<int>{6, 7, 6}));
  WinDestroyWindow(dialogWindow);
}

}  // namespace
}  // namespace volsum::pm::testing
