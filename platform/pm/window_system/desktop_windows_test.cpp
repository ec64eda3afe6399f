// The window system on a device whose frames are windows of their own: what it asks of the
// device for a dialog (place, size, look), what it draws there (no frame controls of its own),
// and how it answers the window manager's close, iconify and restore.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pm/window_system/desktop.h"
#include "platform/pm/window_system/fake_desktop.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/pm.h"
#include "platform/pm/window_system/system.h"
#include "platform/pm/window_system/system_colors.h"
#include "platform/pm/window_system/test_dialogs.h"

namespace volsum::pm {
namespace {

using testing::FakeDesktop;

class DesktopWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resources.dialogs[1] = testing::dialog(1, 80, 40, {testing::pushButton(DID_OK, "~Ok", 2, 2)});
    resources.dialogs[2] = testing::dialog(2, 40, 24, {testing::pushButton(DID_OK, "~Ok", 2, 2)},
                                           FCF_TITLEBAR | FCF_SYSMENU);
    setProgramResources(&resources);
    auto d = std::make_unique<FakeDesktop>();
    desk = d.get();
    setNextDevice(std::move(d));
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    testing::gLog.clear();
    testing::gHandler = nullptr;
  }
  void TearDown() override {
    testing::gHandler = nullptr;
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    setProgramResources(nullptr);
  }

  /// Dialog 1 of the resources, a window of the desktop's own.
  static HWND loadMain() {
    return WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, testing::recordingProc, NULLHANDLE, 1, nullptr);
  }

  /// How the desktop showed dialog's frame while its loop ran: where, and the texts drawn in it.
  struct Shown {
    FramePlacement placement;
    std::vector<std::string> texts;
  };
  Shown runAndSee(HWND dialog) {
    Shown shown;
    desk->then([&] {
      shown.placement = desk->placements[dialog];
      shown.texts = desk->texts[dialog];
    });
    WinProcessDlg(dialog);
    return shown;
  }

  ResourceSet resources;
  FakeDesktop* desk = nullptr;
  HAB hab = 0;
  HMQ hmq = 0;
};

TEST_F(DesktopWindowsTest, ADialogIsAFixedWindowOfTheTemplatesSizeWithoutFrameControlsOfItsOwn) {
  HWND dialog = loadMain();
  ASSERT_NE(dialog, 0u);
  WinSetWindowText(dialog, "Main");
  const auto [seen, texts] = runAndSee(dialog);
  EXPECT_EQ(seen.width, 140);  // 80 units * 7 / 4
  EXPECT_EQ(seen.height, 85);  // 40 units * 17 / 8
  EXPECT_EQ(seen.x, (1280 - 140) / 2);
  EXPECT_EQ(seen.y, 800 - (800 - 85) / 2 - 85);  // centred from the bottom, as PM counts
  EXPECT_TRUE(seen.fixedSize);
  EXPECT_TRUE(seen.minimizable);
  EXPECT_FALSE(seen.modal);
  EXPECT_EQ(seen.owner, 0u);
  EXPECT_EQ(seen.title, "Main");
  // The window manager draws title and buttons: the frame has none, and draws only its items.
  EXPECT_EQ(WinWindowFromID(dialog, FID_TITLEBAR), 0u);
  EXPECT_EQ(WinWindowFromID(dialog, FID_MINMAX), 0u);
  EXPECT_EQ(texts, std::vector<std::string>{"Ok"});
  EXPECT_EQ(desk->cellScreen(), nullptr);  // no screen of cells
  WinDestroyWindow(dialog);
  EXPECT_EQ(desk->log.back(), "forget frame");
}

// Window texts are code-page text: the window manager gets the characters they stand for.
TEST_F(DesktopWindowsTest, TheTitleReachesTheWindowManagerAsUtf8) {
  HWND dialog = loadMain();
  ASSERT_NE(dialog, 0u);
  WinSetWindowText(dialog,
                   "\x81"
                   "ber");  // "über" in code page 850
  std::string seen;
  desk->then([&] { seen = desk->placements[dialog].title; });
  WinProcessDlg(dialog);
  EXPECT_EQ(seen,
            "\xC3\xBC"
            "ber");
  WinDestroyWindow(dialog);
}

// The focused button's dotted rectangle, inside its bevel, has a dot on every other pixel all
// the way round, whether its sides are of odd or even length.
TEST_F(DesktopWindowsTest, TheFocusRectangleIsDottedOnAllFourSides) {
  HWND dialog = loadMain();
  ASSERT_NE(dialog, 0u);
  const HWND ok = WinWindowFromID(dialog, DID_OK);
  FakeDesktop::Picture seen;
  HWND focus = 0;
  desk->then([&] {
    seen = desk->pictures[dialog];
    focus = WinQueryFocus(HWND_DESKTOP);
  });
  WinProcessDlg(dialog);
  ASSERT_EQ(focus, ok);
  const Window& button = *currentSystem()->window(ok);  // pixels from the frame's lower left
  const int left = static_cast<int>(button.x);
  const int top = seen.height - static_cast<int>(button.y) - static_cast<int>(button.cy);
  // The focused button has the default button's dark ring: three rings, then two pixels.
  ASSERT_EQ(seen.at(left, top), kTextColor);
  const int inset = static_cast<int>(boxRings(BoxType::DefaultRaised).size()) + 2;
  const PixelRect r{left + inset, top + inset, static_cast<int>(button.cx) - 2 * inset,
                    static_cast<int>(button.cy) - 2 * inset};
  ASSERT_FALSE(r.empty());
  int dots = 0, wrong = 0;
  for (int y = r.y; y < r.bottom(); ++y) {
    for (int x = r.x; x < r.right(); ++x) {
      if (x != r.x && x != r.right() - 1 && y != r.y && y != r.bottom() - 1) continue;
      const bool dot = ((x - r.x) + (y - r.y)) % 2 == 0;
      const Rgb expected = dot ? kTextColor : kDialogColor;
      if (seen.at(x, y) == expected) {
        dots += dot ? 1 : 0;
      } else {
        ++wrong;
        ADD_FAILURE() << "at " << x - r.x << ", " << y - r.y << " of " << r.width << " x "
                      << r.height;
        if (wrong > 4) break;
      }
    }
    if (wrong > 4) break;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(dots, r.width + r.height - 2);
  WinDestroyWindow(dialog);
}

// The desktop's notice (a machine file refused at Refresh) shows in a strip below the program's
// window, its lines wrapped to the window's width: at the spaces, and inside a word (a long
// path) where a word alone is wider. Nothing of it is cut off at the window's edge.
TEST_F(DesktopWindowsTest, TheNoticeBelowTheProgramWindowIsWrappedToItsWidth) {
  HWND dialog = loadMain();
  ASSERT_NE(dialog, 0u);
  const std::vector<std::string> notice = {
      "Refused at Refresh; the figures are",
      "machine file /tmp/a-rather-long-directory/big.toml:60: not valid"};
  SWCNTRL entry{};  // the program's window, as its switch entry names it
  entry.hwnd = dialog;
  WinAddSwitchEntry(&entry);
  setDesktopNotice(notice);
  const auto [seen, texts] = runAndSee(dialog);
  setDesktopNotice({});
  WinDestroyWindow(dialog);
  // The window is 140 pixels wide (7 a character) with 4 pixels each side of the text: 18
  // characters a line.
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Ok");
  const std::vector<std::string> lines(texts.begin() + 1, texts.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"Refused at", "Refresh; the", "figures are",
                                             "machine file", "/tmp/a-rather-long",
                                             "-directory/big.tom", "l:60: not valid"}));
  EXPECT_EQ(seen.height, 85 + 7 * 17 + 7);
}

TEST_F(DesktopWindowsTest, ADialogOfAnotherIsModalCentredOnItAndItsOwnerTakesNoClose) {
  HWND main = loadMain();
  ASSERT_NE(main, 0u);
  ULONG helpResult = 0;
  FramePlacement mainSeen, helpSeen;
  HWND help = 0;
  desk->then([&] {
    help = WinLoadDlg(HWND_DESKTOP, main, testing::recordingProc, NULLHANDLE, 2, nullptr);
    desk->frameEvent(FrameEvent::What::Close, main);  // the owner is disabled meanwhile
    desk->then([&] {
      mainSeen = desk->placements[main];
      helpSeen = desk->placements[help];
    });
    desk->frameEvent(FrameEvent::What::Close, help);
    helpResult = WinProcessDlg(help);
    WinDestroyWindow(help);
  });
  WinProcessDlg(main);
  EXPECT_EQ(helpResult, static_cast<ULONG>(DID_CANCEL));
  EXPECT_EQ(desk->bells, 1);
  EXPECT_EQ(helpSeen.owner, main);
  EXPECT_TRUE(helpSeen.modal);
  EXPECT_FALSE(helpSeen.minimizable);
  EXPECT_EQ(helpSeen.x + helpSeen.width / 2, mainSeen.x + mainSeen.width / 2);
  EXPECT_EQ(helpSeen.y + helpSeen.height / 2, mainSeen.y + mainSeen.height / 2);
  WinDestroyWindow(main);
}

TEST_F(DesktopWindowsTest, MinimiseAndHideIconifyTheWindowAndTheWindowManagersRestoreShowsIt) {
  for (Key key : {Key::F9, Key::F11}) {
    SCOPED_TRACE(key == Key::F9 ? "Alt+F9" : "Alt+F11");
    if (key != Key::F9) {  // a window system whose input ended takes no more: a new one
      TearDown();
      SetUp();
    }
    HWND dialog = loadMain();
    ASSERT_NE(dialog, 0u);
    bool minimised = false, restored = false, hidden = true;
    desk->log.clear();
    desk->push(keyEvent(key, false, false, true));
    desk->then([&] {
      minimised = (WinQueryWindowULong(dialog, QWL_STYLE) & WS_MINIMIZED) != 0;
      // Hide does not take the window off the desktop, where nothing would bring it back.
      hidden = std::find(desk->log.begin(), desk->log.end(), "hide frame") != desk->log.end();
    });
    desk->frameEvent(FrameEvent::What::Restored, dialog);
    desk->then([&] {
      restored = (WinQueryWindowULong(dialog, QWL_STYLE) & WS_MINIMIZED) == 0 &&
                 WinQueryActiveWindow(HWND_DESKTOP) == dialog;
    });
    WinProcessDlg(dialog);
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(restored);
    EXPECT_FALSE(hidden);
    EXPECT_NE(std::find(desk->log.begin(), desk->log.end(), "iconify frame"), desk->log.end());
    WinDestroyWindow(dialog);
  }
}

TEST_F(DesktopWindowsTest, TheSystemMenuIsAPopupAtTheFramesTopLeftAndMoveIsTheWindowManagers) {
  HWND dialog = loadMain();
  ASSERT_NE(dialog, 0u);
  FramePlacement frame, popup;
  std::vector<std::string> items;
  desk->push(keyEvent(Key::Esc, true));  // Shift+Esc
  desk->then([&] {
    frame = desk->placements[dialog];
    popup = desk->placements[kPopupWindow];
    items = desk->texts[kPopupWindow];
  });
  desk->push(charEvent(U'm'));  // Move
  WinProcessDlg(dialog);
  EXPECT_TRUE(popup.popup);
  EXPECT_EQ(popup.x, frame.x);
  EXPECT_EQ(popup.y, frame.y);
  EXPECT_NE(std::find(items.begin(), items.end(), "Close"), items.end());
  EXPECT_NE(std::find(desk->log.begin(), desk->log.end(), "move frame"), desk->log.end());
  EXPECT_NE(std::find(desk->log.begin(), desk->log.end(), "hide popup"), desk->log.end());
  WinDestroyWindow(dialog);
}

// A desktop line can be as long as a mount point a server names (hundreds of kilobytes): the
// tip shows what the screen can, ends in "...", and no more reaches the device than that.
TEST_F(DesktopWindowsTest, ATipOfALongLineIsCutToTheScreenAndSaysSo) {
  HWND dialog = loadMain();
  ASSERT_NE(dialog, 0u);
  HWND list = WinCreateWindow(dialog, WC_LISTBOX, "", WS_VISIBLE, 4, 4, 150, 60, dialog, HWND_TOP,
                              7, nullptr, nullptr);
  ASSERT_NE(list, 0u);
  WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("  D:  first"));
  setDesktopLines({"C:  /  EXT4  /dev/vda  ready",
                   "D:  /" + std::string(500000, 'm') + "  NFS  server:/export  ready"});
  const Window& frame = *currentSystem()->window(dialog);
  InputEvent over;
  over.kind = InputEvent::Kind::Mouse;
  over.mouse = MouseEvent{0, 0, 0, false, dialog, 20, static_cast<int>(frame.cy) - 60};
  desk->push(over);
  FramePlacement tip;
  std::vector<std::string> tipTexts;
  desk->then([&] {
    tip = desk->placements[kTipWindow];
    tipTexts = desk->texts[kTipWindow];
  });
  WinProcessDlg(dialog);
  setDesktopLines({});
  ASSERT_EQ(tipTexts.size(), 1u);
  EXPECT_LE(tip.width, 1280);
  EXPECT_GT(tip.width, 1000);  // as much of the line as fits
  EXPECT_TRUE(tipTexts[0].starts_with("D:  /mmm")) << tipTexts[0].substr(0, 40);
  EXPECT_TRUE(tipTexts[0].ends_with("m...")) << tipTexts[0].substr(tipTexts[0].size() - 20);
  EXPECT_LE(tipTexts[0].size(), 1280u / 7);
}

// The pixels the window system draws at a size of its own grow with the dialog font: with a
// font twice the height (34 pixels: the scale 2) the focus rectangle's dots are squares of
// two pixels two apart, inside rings two pixels thick; the notice strip's line and paddings
// and the tip's border and paddings are twice theirs. A font of 17 pixels keeps them at one.
struct ScaleCase {
  FontMetrics font;
  int scale;
};

class ScaledDesktopTest : public DesktopWindowsTest,
                          public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaledDesktopTest, FocusDotsTheNoticeStripAndTheTipGrowWithTheDialogFont) {
  const ScaleCase& c = GetParam();
  desk->font = c.font;
  const int s = c.scale;
  HWND dialog = loadMain();
  ASSERT_NE(dialog, 0u);
  const HWND ok = WinWindowFromID(dialog, DID_OK);
  SWCNTRL entry{};
  entry.hwnd = dialog;
  WinAddSwitchEntry(&entry);
  setDesktopNotice({"Refused"});
  // A list along the dialog's top, clear of the button, whose line has a tip.
  const LONG cy = currentSystem()->window(dialog)->cy;
  HWND list = WinCreateWindow(dialog, WC_LISTBOX, "", WS_VISIBLE, 4, cy - 30, 150, 26, dialog,
                              HWND_TOP, 7, nullptr, nullptr);
  ASSERT_NE(list, 0u);
  WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("  D:  first"));
  setDesktopLines({"C:  /  EXT4  /dev/vda  ready", "D:  /mnt  NFS  server:/export  ready"});
  FakeDesktop::Picture seen, tipSeen;
  FramePlacement tip;
  desk->then([&] { seen = desk->pictures[dialog]; });
  InputEvent over;
  over.kind = InputEvent::Kind::Mouse;
  over.mouse = MouseEvent{0, 0, 0, false, dialog, 20, 15};
  desk->push(over);
  desk->then([&] {
    tip = desk->placements[kTipWindow];
    tipSeen = desk->pictures[kTipWindow];
  });
  WinProcessDlg(dialog);
  setDesktopLines({});
  setDesktopNotice({});

  // The focused default button: three rings of s pixels, s more, then the dots.
  const Window& button = *currentSystem()->window(ok);
  const int left = static_cast<int>(button.x);
  const int top = static_cast<int>(cy - button.y - button.cy);
  const int inset = (3 + 2) * s;
  for (int k = 0; k < s; ++k) EXPECT_EQ(seen.at(left + k, top + k), kTextColor) << k;
  EXPECT_NE(seen.at(left + s, top + s), kTextColor);
  const PixelRect r{left + inset, top + inset, static_cast<int>(button.cx) - 2 * inset,
                    static_cast<int>(button.cy) - 2 * inset};
  ASSERT_GT(r.width, 4 * s);
  ASSERT_GT(r.height, 4 * s);
  EXPECT_EQ(seen.at(r.x - 1, r.y + s), kDialogColor);  // nothing between the rings and dots
  // Along the top and down the left side: s dotted, s not, from the corner on, s deep.
  for (int x = r.x; x < r.right() - s; ++x) {
    const Rgb expected = ((x - r.x) / s) % 2 == 0 ? kTextColor : kDialogColor;
    EXPECT_EQ(seen.at(x, r.y), expected) << x - r.x;
    EXPECT_EQ(seen.at(x, r.y + s - 1), expected) << x - r.x;
  }
  for (int y = r.y; y < r.bottom() - s; ++y) {
    const Rgb expected = ((y - r.y) / s) % 2 == 0 ? kTextColor : kDialogColor;
    EXPECT_EQ(seen.at(r.x, y), expected) << y - r.y;
    EXPECT_EQ(seen.at(r.x + s - 1, y), expected) << y - r.y;
  }
  EXPECT_EQ(seen.at(r.x + s, r.y + s), kDialogColor);  // the face inside the dots

  // The notice strip under the dialog: its line s rows, one line of text and 7 s of room.
  ASSERT_EQ(seen.height, cy + c.font.height() + 7 * s);
  for (int k = 0; k < s; ++k) EXPECT_EQ(seen.at(0, static_cast<int>(cy) + k), kTextColor);
  EXPECT_EQ(seen.at(0, static_cast<int>(cy) + s), kTipColor);

  // The tip: a line of its font in a border of s pixels with 2 s inside it above and below.
  ASSERT_GT(tip.width, 0);
  EXPECT_EQ(tip.height, c.font.height() + 6 * s);
  for (int k = 0; k < s; ++k) EXPECT_EQ(tipSeen.at(k, tip.height / 2), kTextColor) << k;
  EXPECT_EQ(tipSeen.at(s, tip.height / 2), kTipColor);
  WinDestroyWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(Fonts, ScaledDesktopTest,
                         ::testing::Values(ScaleCase{FontMetrics{13, 4, 7}, 1},
                                           ScaleCase{FontMetrics{26, 8, 14}, 2},
                                           ScaleCase{FontMetrics{38, 12, 21}, 3}),
                         [](const ::testing::TestParamInfo<ScaleCase>& param) {
                           return "scale" + std::to_string(param.param.scale);
                         });

// The tip over a drive's line is the desktop's line for its letter, whole (a long label at its
// end too); a first line that names no drive (another machine) starts every letter's tip; one
// line alone (a machine file) is every letter's tip.
TEST_F(DesktopWindowsTest, ATipIsTheLettersWholeLineAfterTheLineThatHeadsThem) {
  const std::string backup =
      "D:  /mnt/backup  EXT4  /dev/sdb1  ready  label: Backup of the office file server, 2024 Q1";
  struct Case {
    std::vector<std::string> lines;
    std::string item;  // the listing's line pointed at
    std::string tip;   // "": none
  } cases[] = {
      {{"C:  /  EXT4  /dev/vda  ready", backup}, "  D:  backup", backup},
      {{"Machine: web1:9100", "C:  /  EXT4  /dev/vda  ready", "D:  /data  EXT4  /dev/vdb  ready"},
       "  D:  data",
       "Machine: web1:9100  D:  /data  EXT4  /dev/vdb  ready"},
      {{"Machine: web1:9100"}, "  D:  data", "Machine: web1:9100"},
      {{"Machine file: An office of four drives"},
       "  E:  cd",
       "Machine file: An office of four drives"},
      {{"C:  /  EXT4  /dev/vda  ready", "--  /mnt/fat  FUSEFAT  /srv/fat.img  left out"},
       "  C:  root",
       "C:  /  EXT4  /dev/vda  ready"},
      {{"C:  /  EXT4  /dev/vda  ready"}, "  E:  none", ""},
  };
  HWND dialog = loadMain();
  ASSERT_NE(dialog, 0u);
  HWND list = WinCreateWindow(dialog, WC_LISTBOX, "", WS_VISIBLE, 4, 4, 150, 60, dialog, HWND_TOP,
                              7, nullptr, nullptr);
  ASSERT_NE(list, 0u);
  const int y = static_cast<int>(currentSystem()->window(dialog)->cy) - 60;
  std::vector<std::optional<std::vector<std::string>>> tips(std::size(cases));
  int x = 20;  // the pointer moves on each time
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    desk->then([&, list] {
      WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID);
      WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(c.item.c_str()));
      setDesktopLines(c.lines);
      desk->texts.erase(kTipWindow);
    });
    InputEvent over;
    over.kind = InputEvent::Kind::Mouse;
    over.mouse = MouseEvent{0, 0, 0, false, dialog, x++, y};
    desk->push(over);
    desk->then([&, i] {
      if (desk->texts.count(kTipWindow) != 0) tips[i] = desk->texts[kTipWindow];
    });
  }
  WinProcessDlg(dialog);
  setDesktopLines({});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (c.tip.empty()) {
      EXPECT_FALSE(tips[i].has_value()) << c.item << ": " << tips[i]->front();
    } else {
      ASSERT_TRUE(tips[i].has_value()) << c.item;
      EXPECT_EQ(*tips[i], std::vector<std::string>{c.tip});
    }
  }
}

}  // namespace
}  // namespace volsum::pm
