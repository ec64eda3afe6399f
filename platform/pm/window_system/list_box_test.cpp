// The list box: insertion, clearing, queries, scrolling by keys, mouse and a dragged thumb, its
// colours, its focus mark and its scroll bars.

#include <gtest/gtest.h>

#include "platform/pm/window_system/system.h"
#include "platform/pm/window_system/test_dialogs.h"

namespace volsum::pm::testing {
namespace {

std::string encode(const std::u32string& chars) {
  std::string out;
  for (char32_t c : chars) appendUtf8(out, c);
  return out;
}

class ListBoxTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    // 25 cells wide and 5 high: 24 columns and 4 rows of text above the horizontal bar.
    ControlTemplate list{WC_LISTBOX,
                         "",
                         101,
                         0,
                         16,
                         100,
                         40,
                         WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL,
                         {presParamRgb(PP_BACKGROUNDCOLOR, 204, 204, 204),
                          presParamRgb(PP_HILITEFOREGROUNDCOLOR, 255, 255, 0),
                          presParamRgb(PP_HILITEBACKGROUNDCOLOR, 0, 0, 255),
                          presParamText(PP_FONTNAMESIZE, "10.System Monospaced")},
                         {}};
    resources.dialogs[100] = dialog(100, 160, 60, {list, pushButton(103, "~Quit", 110, 0)});
    start();
  }

  MRESULT send(ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinSendDlgItemMsg(dialogWindow, 101, msg, mp1, mp2);
  }
  void insert(const char* text, SHORT where = LIT_END) {
    send(LM_INSERTITEM, MPFROMSHORT(where), MPFROMP(text));
  }
  // The text shown in the first row of the list box.
  std::string firstRow() {
    CellRect r = currentSystem()->cellRect(WinWindowFromID(dialogWindow, 101));
    std::string row = device->screen().rowText(r.row0);
    std::u32string chars = decodeUtf8(row);
    return trimmed(chars.substr(static_cast<std::size_t>(r.col0), 24));
  }
  static std::string trimmed(const std::u32string& chars) {
    std::string out = encode(chars);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  void fill() {
    gHandler = [this](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT&) {
      if (msg == WM_INITDLG) {
        dialogWindow = hwnd;
        for (int i = 0; i < 10; ++i) {
          std::string text = "item " + std::to_string(i) + " with a tail that is long";
          insert(text.c_str());
        }
      }
      return false;
    };
  }
  HWND dialogWindow = 0;
};

TEST_F(ListBoxTest, InsertsAtTheEndInOrderAndAnswersQueries) {
  std::vector<int> indexes;
  std::string second, cut;
  int count = -1, afterClear = -1;
  gHandler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT&) {
    if (msg != WM_INITDLG) return false;
    dialogWindow = hwnd;
    for (const char* text : {"one", "two", "three"}) {
      indexes.push_back(SHORT1FROMMR(send(LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(text))));
    }
    indexes.push_back(SHORT1FROMMR(send(LM_INSERTITEM, MPFROMSHORT(0), MPFROMP("zero"))));
    indexes.push_back(
        SHORT1FROMMR(send(LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP("b"))));
    count = SHORT1FROMMR(send(LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    char buffer[16];
    send(LM_QUERYITEMTEXT, MPFROM2SHORT(2, sizeof buffer), MPFROMP(buffer));
    second = buffer;
    char small[3];
    send(LM_QUERYITEMTEXT, MPFROM2SHORT(4, sizeof small), MPFROMP(small));
    cut = small;
    return false;
  };
  then([&] {
    send(LM_DELETEALL, MPVOID, MPVOID);
    afterClear = SHORT1FROMMR(send(LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  });
  std::string emptyRow = "?";
  then([&] { emptyRow = firstRow(); });
  run(100);
  // "b" sorts before every item of the unsorted list it meets ("zero" > "b").
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 0, 0}));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(second, "one");
  EXPECT_EQ(cut, "th");
  EXPECT_EQ(afterClear, 0);
  EXPECT_EQ(emptyRow, "");
}

TEST_F(ListBoxTest, ScrollsVerticallyAndHorizontallyByKeys) {
  fill();
  std::vector<std::string> rows;
  auto note = [&] { then([&] { rows.push_back(firstRow()); }); };
  note();
  keys("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B");  // the cursor to item 4: the view follows
  note();
  keys("\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C");  // five columns to the right
  note();
  keys("\x1b[1;5F");  // Ctrl+End: the last item
  note();
  keys("\x1b[H");  // Home: back to the first column
  note();
  keys("\x1b[5~");  // PgUp: three items up
  note();
  keys("\x1b[1;5C");  // Ctrl+Right: half a width to the right, at most to the end
  note();
  run(100);
  EXPECT_EQ(rows,
            (std::vector<std::string>{
                "item 0 with a tail that", "item 1 with a tail that", "1 with a tail that is lo",
                "6 with a tail that is lo", "item 6 with a tail that", "item 6 with a tail that",
                "with a tail that is long",  // no further than the widest item
            }));
}

TEST_F(ListBoxTest, UsesItsColoursForItemsAndTheSelection) {
  fill();
  Cell plain{}, selected{};
  then([&] {
    CellRect r = currentSystem()->cellRect(WinWindowFromID(dialogWindow, 101));
    plain = device->screen().at(r.col0, r.row0 + 1);
    selected = device->screen().at(r.col0 + 1, r.row0);
  });
  keys("\x1b[B");
  then([&] {
    CellRect r = currentSystem()->cellRect(WinWindowFromID(dialogWindow, 101));
    selected = device->screen().at(r.col0 + 1, r.row0);  // the first Down selects item 0
  });
  run(100);
  EXPECT_EQ(plain.bg, (Rgb{204, 204, 204}));
  EXPECT_EQ(plain.fg, (Rgb{0, 0, 0}));
  EXPECT_EQ(selected.bg, (Rgb{0, 0, 255}));
  EXPECT_EQ(selected.fg, (Rgb{255, 255, 0}));
  EXPECT_EQ(selected.ch, U't');
}

// A click on a scroll bar: an arrow scrolls one line (one column), the bar beside the thumb a
// page towards where it was clicked, and the thumb itself leaves the view as it is.
TEST_F(ListBoxTest, AClickOnAScrollBarPagesTowardsItAndOnTheThumbLeavesTheView) {
  fill();
  std::vector<std::string> rows;
  then([&] {
    const CellRect r = currentSystem()->cellRect(WinWindowFromID(dialogWindow, 101));
    auto click = [this, r](int col, int row) {
      device->push(mouseEvent(r.col0 + col, r.row0 + row));
    };
    auto note = [&] { device->then([&] { rows.push_back(firstRow()); }); };
    click(24, 2);  // the vertical bar below its thumb (row 1): a page down
    note();
    click(24, 2);  // the thumb, there now
    note();
    click(24, 1);  // above it: a page up
    note();
    click(24, 3);  // the down arrow
    note();
    click(20, 4);  // the horizontal bar right of its thumb (columns 1 to 17)
    note();
    click(10, 4);  // the thumb, on columns 6 to 22 now
    note();
    click(0, 4);  // the left arrow
    note();
  });
  run(100);
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "item 4 with a tail that",
                      "item 4 with a tail that",
                      "item 0 with a tail that",
                      "item 1 with a tail that",
                      "with a tail that is long",
                      "with a tail that is long",
                      " with a tail that is lon",
                  }));
}

// The focused list box marks its cursor line: underlined over the list's width (not the bar),
// with the text cursor at the line's start.
TEST_F(ListBoxTest, TheFocusedCursorLineIsUnderlinedAcrossTheListWithTheCursorAtItsStart) {
  fill();
  std::vector<std::uint8_t> attrs;
  std::optional<CellPos> cursor;
  CellRect r{};
  keys("\x1b[B\x1b[B");  // the cursor to item 1, the second row
  then([&] {
    r = currentSystem()->cellRect(WinWindowFromID(dialogWindow, 101));
    for (int col = 0; col <= 24; ++col)
      attrs.push_back(device->screen().at(r.col0 + col, r.row0 + 1).attr);
    cursor = device->cursor();
  });
  run(100);
  ASSERT_EQ(attrs.size(), 25u);
  for (int col = 0; col < 24; ++col)
    EXPECT_EQ(attrs[static_cast<std::size_t>(col)], kUnderline) << col;
  EXPECT_EQ(attrs[24], 0) << "the scroll bar";
  ASSERT_TRUE(cursor.has_value());
  EXPECT_EQ(cursor->col, r.col0);
  EXPECT_EQ(cursor->row, r.row0 + 1);
}

// The thumb taken by a click follows the pointer and the view follows the thumb, on either bar,
// until the button is released.
TEST_F(ListBoxTest, ATakenThumbFollowsThePointerUntilTheButtonIsReleased) {
  fill();
  std::vector<std::string> rows;
  then([&] {
    const HWND list = WinWindowFromID(dialogWindow, 101);
    const CellRect r = currentSystem()->cellRect(list);
    // The window coordinates (origin lower left) of the middle of a cell of the list.
    auto at = [list, r](int col, int row) {
      System* s = currentSystem();
      const POINTL o = s->desktopOrigin(list);
      const LONG x = (r.col0 + col) * kCellWidth + kCellWidth / 2 - o.x;
      const LONG y = (s->desktopRows() - 1 - (r.row0 + row)) * kCellHeight + kCellHeight / 2 - o.y;
      return MPFROM2SHORT(x, y);
    };
    auto press = [this, r](int col, int row) {
      device->push(mouseEvent(r.col0 + col, r.row0 + row));
    };
    auto move = [this, list, at](int col, int row) {
      device->then([list, at, col, row] { WinSendMsg(list, WM_MOUSEMOVE, at(col, row), MPVOID); });
    };
    auto release = [this, list, at](int col, int row) {
      device->then([list, at, col, row] { WinSendMsg(list, WM_BUTTON1UP, at(col, row), MPVOID); });
    };
    auto note = [&] { device->then([&] { rows.push_back(firstRow()); }); };
    // The vertical thumb is one cell on a track of two (rows 1 and 2), on row 1 at the top.
    press(24, 1);
    note();
    move(24, 2);  // to the track's end: the last page
    note();
    move(24, 0);  // beyond the track's start, on the arrow: the first page
    note();
    move(24, 2);
    note();
    release(24, 2);
    move(24, 0);  // released: the view stays
    note();
    // The horizontal thumb covers columns 1 to 17 of a track of 22; taken at column 5.
    press(5, 4);
    note();
    move(10, 4);  // five columns on: as far as the track goes
    note();
    move(7, 4);  // back by three: three of the seven columns
    note();
    release(7, 4);
    move(20, 4);
    note();
  });
  run(100);
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "item 0 with a tail that",
                      "item 6 with a tail that",
                      "item 0 with a tail that",
                      "item 6 with a tail that",
                      "item 6 with a tail that",
                      "item 6 with a tail that",
                      "with a tail that is long",
                      "m 6 with a tail that is",
                      "m 6 with a tail that is",
                  }));
}

// Ctrl+Left and Ctrl+Right scroll the list sideways while a button has the focus (the focus
// stays), and the owner hears of every move of the first column shown, whatever made it: the
// keys, the bar, new lines; a key that moves nothing tells nothing.
TEST_F(ListBoxTest, CtrlLeftAndRightScrollItSidewaysFromAButtonAndTheOwnerIsToldOfEachMove) {
  fill();
  const Handler filling = gHandler;
  std::vector<int> told;
  gHandler = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT& result) {
    if (msg == WM_CONTROL && SHORT1FROMMP(mp1) == 101 && SHORT2FROMMP(mp1) == LN_COLUMN) {
      told.push_back(SHORT1FROMMR(send(LM_QUERYCOLUMN, MPVOID, MPVOID)));
    }
    return filling(hwnd, msg, mp1, mp2, result);
  };
  struct Step {
    const char* what;
    std::string bytes;
    std::string row;  // the list's first row afterwards
    USHORT focus;
  };
  const std::vector<Step> steps = {
      {"Tab to Quit", "\t", "item 0 with a tail that", 103},
      // Half of the 24 columns, at most to the end of the widest line (31 characters).
      {"Ctrl+Right", "\x1b[1;5C", "with a tail that is long", 103},
      {"Ctrl+Right at the end", "\x1b[1;5C", "with a tail that is long", 103},
      {"Ctrl+Left", "\x1b[1;5D", "item 0 with a tail that", 103},
      {"Ctrl+Left at the start", "\x1b[1;5D", "item 0 with a tail that", 103},
      {"Ctrl+Shift+Right", "\x1b[1;6C", "with a tail that is long", 103},
  };
  std::vector<std::string> rows;
  std::vector<USHORT> focus;
  for (const Step& step : steps) {
    keys(step.bytes);
    then([&] {
      rows.push_back(firstRow());
      focus.push_back(WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID));
    });
  }
  then([&] {
    const CellRect r = currentSystem()->cellRect(WinWindowFromID(dialogWindow, 101));
    device->push(mouseEvent(r.col0, r.row0 + 4));  // the left arrow: a column back
    device->then([&] { rows.push_back(firstRow()); });
    device->then([&] { send(LM_DELETEALL, MPVOID, MPVOID); });
  });
  run(100);
  for (std::size_t k = 0; k < steps.size() && k < rows.size(); ++k) {
    EXPECT_EQ(rows[k], steps[k].row) << steps[k].what;
    EXPECT_EQ(focus[k], steps[k].focus) << steps[k].what;
  }
  ASSERT_EQ(rows.size(), steps.size() + 1);
  EXPECT_EQ(rows.back(), " with a tail that is lon");
  EXPECT_EQ(told, (std::vector<int>{7, 0, 7, 6, 0}));
}

// The scroll bars' marks: arrows at the ends of the track, a thumb as long against the track
// as the lines shown against all of them (at least one cell, none while everything shows), and
// on a bar one cell long only the arrow back.
class ListBoxBarsTest : public PmTest {
 protected:
  struct Bars {
    std::u32string vertical, horizontal;  // top to bottom, left to right
    char32_t corner = 0;
    Rgb cornerBg;
  };
  // A list box 25 cells wide and `height` high with `items` lines.
  Bars barsOf(int height, ULONG style, int items) {
    ControlTemplate list{WC_LISTBOX,
                         "",
                         101,
                         0,
                         16,
                         100,
                         static_cast<SHORT>(8 * height),
                         WS_VISIBLE | WS_TABSTOP | style,
                         {},
                         {}};
    resources.dialogs[100] = dialog(100, 160, 100, {list, pushButton(103, "~Quit", 110, 0)});
    start();
    HWND dialogWindow = 0;
    gHandler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT&) {
      if (msg != WM_INITDLG) return false;
      dialogWindow = hwnd;
      for (int i = 0; i < items; ++i) {
        const std::string text = "line " + std::to_string(i) + " of a list of lines, long ones";
        WinSendDlgItemMsg(hwnd, 101, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(text.c_str()));
      }
      return false;
    };
    Bars bars;
    then([&] {
      const CellRect r = currentSystem()->cellRect(WinWindowFromID(dialogWindow, 101));
      const CellGrid& screen = device->screen();
      const bool horizontal = (style & LS_HORZSCROLL) != 0;
      const int rows = r.row1 - r.row0 - (horizontal ? 1 : 0);
      for (int row = 0; row < rows; ++row)
        bars.vertical.push_back(screen.at(r.col1 - 1, r.row0 + row).ch);
      if (horizontal) {
        for (int col = r.col0; col < r.col1 - 1; ++col)
          bars.horizontal.push_back(screen.at(col, r.row1 - 1).ch);
        bars.corner = screen.at(r.col1 - 1, r.row1 - 1).ch;
        bars.cornerBg = screen.at(r.col1 - 1, r.row1 - 1).bg;
      }
    });
    run(100);
    gHandler = nullptr;
    stop();
    return bars;
  }
};

TEST_F(ListBoxBarsTest, ArrowsEndTheTrackAndTheThumbIsAsLongAsTheViewIsAgainstTheList) {
  struct Case {
    int height;
    ULONG style;
    int items;
    std::u32string vertical;
  };
  const Case cases[] = {
      {1, 0, 10, U"▲"},                 // one cell: the arrow back
      {2, 0, 10, U"▲▼"},                // no room for a thumb
      {3, 0, 10, U"▲█▼"},               // a thumb of one cell at least
      {5, 0, 10, U"▲██░▼"},             // 5 of 10 lines on a track of 3: 2 cells
      {5, 0, 3, U"▲░░░▼"},              // everything shows: no thumb
      {9, 0, 10, U"▲██████░▼"},         // 9 of 10 on 7: 6 cells
      {5, LS_HORZSCROLL, 10, U"▲█░▼"},  // the bottom row for the horizontal bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.height << " rows, " << c.items << " items, style " << c.style);
    const Bars bars = barsOf(c.height, c.style, c.items);
    EXPECT_EQ(encode(bars.vertical), encode(c.vertical));
  }
}

TEST_F(ListBoxBarsTest, TheHorizontalBarRunsUnderTheLinesAndTheCornerIsBlankOnTheBarsColour) {
  // 24 of the 36 columns of the widest line on a track of 22: a thumb of 15 cells.
  const Bars bars = barsOf(5, LS_HORZSCROLL, 10);
  EXPECT_EQ(encode(bars.horizontal),
            encode(U"◄" + std::u32string(15, U'█') + std::u32string(7, U'░') + U"►"));
  EXPECT_EQ(bars.corner, U' ');
  EXPECT_EQ(bars.cornerBg, (Rgb{220, 220, 220}));
}

}  // namespace
}  // namespace volsum::pm::testing
