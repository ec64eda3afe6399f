// Golden screens: a drive lister's main dialog and its help dialog, built from templates of
// the lister's own shape, drawn on a 120 x 30 memory device and compared as text (see
// compareGolden).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/pm/window_system/test_dialogs.h"

namespace volsum::pm::testing {
namespace {

// Runs a modal main dialog and the help dialog it opens, and compares the text of both screens
// with stored files. The templates supply mostly empty controls, which mainProc and helpProc fill
// on WM_INITDLG. The keystrokes and screen captures are set up before WinDlgBox, because that call
// returns only once the main dialog is dismissed. Both procedures share the icon handle gIcon, so
// it has to be loaded before the first dialog opens.
ControlTemplate staticLine(USHORT id, SHORT y, SHORT cx, bool fonts) {
  ControlTemplate c = textLine(id, "", 2, y, cx);
  if (fonts) {
    c.presParams = {presParamRgb(PP_FOREGROUNDCOLOR, 0, 0, 0),
                    presParamText(PP_FONTNAMESIZE, "10.System Monospaced")};
  }
  return c;
}

DialogTemplate mainTemplate() {
  DialogTemplate t =
      dialog(100, 437, 131, {}, FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_NOBYTEALIGN);
  t.title = "";
  t.x = 1;
  t.y = 1;
  // mainProc addresses these controls by id: 101 the list, 105 the slider, 106, 108 and 110 the
  // text lines, 103 the Quit button. The icon's text "#256" names the pointer resource the test
  // registers under 256.
  t.controls = {
      pushButton(102, "~Refresh", 361, 0, BS_DEFAULT),
      pushButton(103, "~Quit", 320, 0),
      pushButton(107, "~Help", 361, 16, BS_HELP),
      ControlTemplate{
          WC_STATIC, "#256", 256, 268, 0, 16, 15, WS_VISIBLE | WS_GROUP | SS_ICON, {}, {}},
      ControlTemplate{WC_LISTBOX,
                      "",
                      101,
                      1,
                      43,
                      434,
                      67,
                      WS_VISIBLE | LS_HORZSCROLL,
                      {presParamRgb(PP_BACKGROUNDCOLOR, 204, 204, 204),
                       presParamRgb(PP_HILITEFOREGROUNDCOLOR, 0, 0, 0),
                       presParamRgb(PP_HILITEBACKGROUNDCOLOR, 204, 204, 204),
                       presParamText(PP_FONTNAMESIZE, "10.System Monospaced")},
                      {}},
      staticLine(108, 120, 427, true),
      staticLine(110, 112, 427, true),
      ControlTemplate{WC_SLIDER,
                      "",
                      105,
                      20,
                      0,
                      240,
                      28,
                      WS_VISIBLE | SLS_HORIZONTAL | SLS_BOTTOM | SLS_SNAPTOINCREMENT |
                          SLS_OWNERDRAW | SLS_READONLY | SLS_RIBBONSTRIP,
                      {presParamText(PP_FONTNAMESIZE, "10.System Monospaced")},
                      sliderControlData(101, 0)},
      staticLine(106, 32, 427, true),
  };
  return t;
}

DialogTemplate helpTemplate() {
  DialogTemplate t = dialog(101, 379, 137, {}, FCF_TITLEBAR | FCF_SYSMENU);
  t.title = "";
  t.x = 2;
  t.y = 35;
  t.controls = {
      pushButton(DID_OK, "~Ok", 336, 0),
      ControlTemplate{
          WC_STATIC, "#256", 256, 270, 0, 16, 15, WS_VISIBLE | WS_GROUP | SS_ICON, {}, {}}};
  const char* lines[] = {"USAGE: LISTER [/k | /m] [/A | /S]",
                         "   - first rule",
                         "   second rule",
                         "   - third rule",
                         "   - fourth rule",
                         "Options:",
                         "   - option one",
                         "   - option two",
                         "   - option three"};
  // y counts upwards from the dialog's bottom, so each following line is 11 units lower: 124, 113,
  // down to 36 for the ninth.
  SHORT y = 124;
  for (const char* text : lines) {
    ControlTemplate line = textLine(999, text, 1, y, 377);
    line.presParams.clear();
    t.controls.push_back(line);
    y = static_cast<SHORT>(y - 11);
  }
  // Continues the same spacing (124 - 9 * 11 = 25); helpProc fills in the text through id 100.
  t.controls.push_back(textLine(100, "", 1, 25, 377));
  return t;
}

// A 32 x 32 icon with a transparent margin: columns 2 to 15 use palette entry 0 and columns 16 to
// 29 entry 1, in rows 4 to 27. The margins above and below are equal, so the picture is the same
// whichever way the rows run.
IconResource testIcon() {
  IconImage image;
  image.cx = image.cy = 32;
  image.palette = {0x808080, 0x00A000};
  image.pixels.assign(32 * 32, IconImage::kTransparent);
  for (int y = 4; y < 28; ++y) {
    for (int x = 2; x < 30; ++x) {
      image.pixels[static_cast<std::size_t>(y * 32 + x)] = x < 16 ? 0 : 1;
    }
  }
  return IconResource{{image}};
}

// Removes the disabled items and the separators from the window's system menu, which is reached as
// the submenu of the SC_SYSMENU item.
void prune(HWND window) {
  MENUITEM item{};
  WinSendDlgItemMsg(window, FID_SYSMENU, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE),
                    MPFROMP(&item));
  HWND menu = item.hwndSubMenu;
  int n = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
  // Goes from the last position to the first, because a deletion shifts the items after it: with 3
  // deleted, the old 4 becomes 3, but it has already been looked at.
  for (int pos = n - 1; pos >= 0; --pos) {
    USHORT id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(pos), MPVOID));
    MENUITEM entry{};
    WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&entry));
    if (SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, FALSE),
                                MPFROMSHORT(MIA_DISABLED))) != 0 ||
        (entry.afStyle & MIS_SEPARATOR) != 0) {
      WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), MPVOID);
    }
  }
}

// Set by the test before the dialogs open and destroyed after WinDlgBox has returned; both dialogs
// use it in WM_INITDLG.
HPOINTER gIcon = 0;

MRESULT EXPENTRY helpProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    WinSendMsg(hwnd, WM_SETICON, MPFROMLONG(gIcon), MPVOID);
    WinSetWindowText(hwnd, "Disk lister");
    WinSetDlgItemText(hwnd, 100, "   Version line set at run time");
    prune(hwnd);
    return MRFROMLONG(FALSE);
  }
  // Esc arrives as DID_CANCEL, so the key the test sends closes the dialog just as the Ok button
  // does.
  if (msg == WM_COMMAND && (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL)) {
    WinDismissDlg(hwnd, 0);
    return nullptr;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY mainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      WinSendMsg(hwnd, WM_SETICON, MPFROMLONG(gIcon), MPVOID);
      prune(hwnd);
      WinSetWindowText(hwnd, "Disk lister");
      WinSendMsg(WinWindowFromID(hwnd, 101), LM_DELETEALL, MPVOID, MPVOID);
      WinSetDlgItemText(hwnd, 108, " Drive    Capacity       Free     FS     Label");
      WinSetDlgItemText(hwnd, 110, "       G   M   K      G   M   K");
      // Six rows, C to H. The %13s fields right-align the sizes, so "1,234,567" gets four leading
      // spaces and the columns line up in a monospaced font.
      for (char letter = 'C'; letter <= 'H'; ++letter) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "  %c:   %13s  %13s  HPFS   VOLUME_%c ............................... "
                      "with a long tail",
                      letter, "12,345,678", "1,234,567", letter);
        WinSendDlgItemMsg(hwnd, 101, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(line));
      }
      // The sums of the six rows above: 6 * 12,345,678 and 6 * 1,234,567. They are fixed text and
      // must be changed together with the rows.
      WinSetDlgItemText(hwnd, 106, " Total       74,074,068      7,407,402");
      WinSendDlgItemMsg(hwnd, 105, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SHAFTDIMENSIONS, 0),
                        MPFROMLONG(20));
      // Sets every tick to length 4 first; the loops below then lengthen single ticks, which this
      // call would undo if it came later.
      WinSendDlgItemMsg(hwnd, 105, SLM_SETTICKSIZE, MPFROM2SHORT(SMA_SETALLTICKS, 4), MPVOID);
      for (int tick = 0; tick <= 100; tick += 10) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", tick);
        WinSendDlgItemMsg(hwnd, 105, SLM_SETTICKSIZE, MPFROM2SHORT(tick, 10), MPVOID);
        WinSendDlgItemMsg(hwnd, 105, SLM_SETSCALETEXT, MPFROMSHORT(tick), MPFROMP(text));
      }
      // The ticks halfway between the labelled ones (5, 15, up to 95) get length 7, between the 10
      // of the tens and the 4 of the rest.
      for (int tick = 5; tick < 100; tick += 10) {
        WinSendDlgItemMsg(hwnd, 105, SLM_SETTICKSIZE, MPFROM2SHORT(tick, 7), MPVOID);
      }
      WinSendDlgItemMsg(hwnd, 105, SLM_SETSLIDERINFO,
                        MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(90));
      return MRFROMLONG(FALSE);
    }
    case WM_HELP:
      // Modal with this window as owner: the call returns when helpProc dismisses the help dialog,
      // and its result is not needed.
      WinDlgBox(HWND_DESKTOP, hwnd, helpProc, NULLHANDLE, 101, nullptr);
      return nullptr;
    // The slider has SLS_OWNERDRAW and asks for its parts here. TRUE says that the ribbon strip
    // has been painted; FALSE leaves the other parts to the slider.
    case WM_DRAWITEM: {
      auto* item = static_cast<OWNERITEM*>(PVOIDFROMMP(mp2));
      if (item->idItem == SDA_RIBBONSTRIP) {
        WinFillRect(item->hps, &item->rclItem, CLR_GREEN);
        return MRFROMLONG(TRUE);
      }
      return MRFROMLONG(FALSE);
    }
    case WM_COMMAND:
      // Swallows Esc, which WinDefDlgProc would answer by dismissing the dialog. Quit is the
      // button that ends it, with the result 0 the test expects.
      if (SHORT1FROMMP(mp1) == DID_CANCEL) return nullptr;
      if (SHORT1FROMMP(mp1) == 103) {
        WinDismissDlg(hwnd, 0);
        return nullptr;
      }
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

class GoldenTest : public PmTest {};

TEST_F(GoldenTest, ListerMainAndHelpDialogs) {
  // The ids must agree with their users: 100 with the WinDlgBox call below, 101 with the one in
  // mainProc, 256 with the "#256" icons and WinLoadPointer.
  resources.dialogs[100] = mainTemplate();
  resources.dialogs[101] = helpTemplate();
  resources.pointers[256] = testIcon();
  start(120, 30);
  gIcon = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 256);
  std::string main, help;
  then([&] { main = device->text(); });
  keys("\x1bh");  // Alt+H: the help button
  then([&] { help = device->text(); });
  // Esc closes the help dialog, then Alt+Q presses Quit in the main dialog; without both,
  // WinDlgBox would not return.
  keys("\x1b");
  keys("\x1bq");
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, mainProc, NULLHANDLE, 100, nullptr), 0u);
  WinDestroyPointer(gIcon);
  // Both strings are filled while the dialog runs, so they can be compared only from here on.
  compareGolden(main, "lister_main.txt");
  compareGolden(help, "lister_help.txt");
}

}  // namespace
}  // namespace volsum::pm::testing
