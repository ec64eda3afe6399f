// The list box: insertion, clearing, queries, scrolling by keys and its colours.

#include <gtest/gtest.h>

#include "platform/pm/system.h"
#include "platform/pm/test_dialogs.h"

namespace volsum::pm::testing {
namespace {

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
    return encode(chars.substr(static_cast<std::size_t>(r.col0), 24));
  }
  static std::string encode(const std::u32string& chars) {
    std::string out;
    for (char32_t c : chars) appendUtf8(out, c);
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

}  // namespace
}  // namespace volsum::pm::testing
