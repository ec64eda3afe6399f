// The slider: tick sizes, scale texts, shaft dimensions, the arm at an increment and the
// owner-drawn ribbon strip, as a read-only gauge with 101 increments.

#include <gtest/gtest.h>

#include "platform/pm/system.h"
#include "platform/pm/test_dialogs.h"

namespace volsum::pm::testing {
namespace {

// Drives a read-only, owner-drawn gauge inside a real dialog and checks both its answers to
// messages and the cells it leaves on the screen. SetUp puts the dialog into the resources; a test
// then calls install, queues its probes with then() and starts the dialog with run(100), in that
// order. The handler from install records the dialog's window at WM_INITDLG, which the later
// gauge() calls depend on. Probes only collect values, and the expectations compare them after run
// has returned.
class SliderTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    // The width of 240 comes out as 60 columns, on which the column arithmetic of the drawing test
    // rests.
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
    // Has to come first, since setting all ticks would wipe out the lengths 7 and 10 given below.
    gauge(SLM_SETTICKSIZE, MPFROM2SHORT(SMA_SETALLTICKS, 4), MPVOID);
    for (int tick = 0; tick <= 100; tick += 10) {
      std::string text = std::to_string(tick);
      gauge(SLM_SETTICKSIZE, MPFROM2SHORT(tick, 10), MPVOID);
      // The string ends with this pass of the loop; that works because the slider keeps its own
      // copy.
      gauge(SLM_SETSCALETEXT, MPFROMSHORT(tick), MPFROMP(text.c_str()));
    }
    for (int tick = 5; tick < 100; tick += 10)
      gauge(SLM_SETTICKSIZE, MPFROM2SHORT(tick, 7), MPVOID);
    gauge(SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
          MPFROMLONG(arm));
  }

  // Installs a procedure that sets the gauge up and draws (or declines) the ribbon.
  void install(int arm, bool drawRibbon) {
    // The arm and the flag are captured by value because the handler runs after install has
    // returned.
    gHandler = [this, arm, drawRibbon](HWND hwnd, ULONG msg, MPARAM, MPARAM mp2, MRESULT& result) {
      if (msg == WM_INITDLG) {
        // Must precede setUp, which reaches the gauge through dialogWindow.
        dialogWindow = hwnd;
        setUp(arm);
        return false;
      }
      if (msg == WM_DRAWITEM) {
        auto* item = static_cast<OWNERITEM*>(PVOIDFROMMP(mp2));
        // Grows with each paint, so a test can rely on the first entries but not on the total.
        parts.push_back(item->idItem);
        if (item->idItem == SDA_RIBBONSTRIP && drawRibbon) {
          WinFillRect(item->hps, &item->rclItem, CLR_GREEN);
          result = MRFROMLONG(TRUE);
          return true;
        }
        // The handler's true says that the message was dealt with, while the FALSE in result is
        // the answer the slider reads as "draw it yourself".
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

// Covers tick lengths of all three kinds, a set and an unset scale text, and indices and positions
// past the end. The arm is read before it is set to 150, as that moves it to 100.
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
    // The buffer still holds "50" here, so an empty string afterwards shows that the terminator
    // was written for an unset text.
    gauge(SLM_QUERYSCALETEXT, MPFROM2SHORT(3, sizeof buffer), MPFROMP(buffer));
    three = buffer;
    arm = SHORT1FROMMR(gauge(SLM_QUERYSLIDERINFO,
                             MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPVOID));
    shaft = SHORT1FROMMR(gauge(SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SHAFTDIMENSIONS, 0), MPVOID));
    // With 101 increments the last index is 100, so 101 is the first that has to be refused.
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
    // Works on decoded characters, so that an index equals a screen column; a row shorter than the
    // gauge's right edge is padded with blanks.
    auto cut = [&](int row) {
      std::u32string chars = decodeUtf8(device->screen().rowText(row));
      chars.resize(static_cast<std::size_t>(r.col1), U' ');
      std::string out;
      for (int c = r.col0; c < r.col1; ++c) appendUtf8(out, chars[static_cast<std::size_t>(c)]);
      return out;
    };
    // SLS_BOTTOM puts the one-row shaft in the last row, with the ticks directly above it and the
    // labels above those.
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
  // Cuts the row into labels at the blanks, which works since shown labels never touch. The middle
  // of a label, i + (j - i - 1) / 2, undoes the slider's centring: "100" fills columns 57 ... 59
  // and its tick is in 58.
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
  // Column 0 is the free margin. Increment 0 falls in column 1, 5 in column 4 and 10 in column 7.
  // Column 4 also receives increment 6, whose shorter tick must not win.
  EXPECT_EQ(tickRow.substr(0, 8), U" ▅▂▂▃▂▂▅");
  int arm = 1 + (50 * 57 + 50) / 100;  // the column of increment 50
  EXPECT_EQ(decodeUtf8(shaft)[static_cast<std::size_t>(arm)], U'█');
  for (int c = 1; c < arm; ++c) {
    EXPECT_EQ(shaftCells[static_cast<std::size_t>(c)].bg, (Rgb{0, 255, 0})) << c;
  }
  // The first column after the arm tells whether the owner's fill stayed within the rectangle it
  // was given.
  EXPECT_NE(shaftCells[static_cast<std::size_t>(arm + 1)].bg, (Rgb{0, 255, 0}));
}

TEST_F(SliderTest, DrawsTheRibbonItselfWhenTheOwnerDeclines) {
  // Increment 10 stands in column 7, so column 2 lies in the ribbon and column 20 on the bare
  // shaft.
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
  // A Tab followed by two right arrows. Had the slider taken them, the arm would be at 32;
  // starting at 30 keeps the clamping at the ends from hiding a move.
  keys("\t\x1b[C\x1b[C");
  then([&] {
    arm = SHORT1FROMMR(gauge(SLM_QUERYSLIDERINFO,
                             MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPVOID));
  });
  run(100);
  EXPECT_EQ(arm, 30);
}

}  // namespace
}  // namespace volsum::pm::testing
