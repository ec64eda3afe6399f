/*
 * Builds the demo's dialogs and icon in memory, as data that a resource compiler would otherwise
 * supply. Small helpers make the repeated buttons, text lines and icon images, and build places
 * them in one ResourceSet keyed by resource id. The set is made once, on first use, and handed out
 * by constant reference from then on. Texts left empty here are filled in by the dialog procedures
 * at run time.
 */
#include "platform/pm/demo/demo_resources.h"

#include "platform/pm/templates/pm_constants.h"

namespace volsum::pm::demo {
namespace {

// A disk drawn as a grey ring with a green sector, size x size pixels.
IconImage diskIcon(USHORT size, USHORT displayCx, USHORT displayCy) {
  IconImage image;
  image.cx = size;
  image.cy = size;
  image.displayCx = displayCx;
  image.displayCy = displayCy;
  // The pixel values written below index this palette: 0 the ring, 1 the face, 2 the sector, 3 the
  // hub.
  image.palette = {0x404040, 0xC0C0C0, 0x00C000, 0x000000};
  image.pixels.assign(static_cast<std::size_t>(size) * size, IconImage::kTransparent);
  int c = size / 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int dx = x - c, dy = y - c;
      // Squared distances avoid a square root. The later tests override the earlier ones, so their
      // order matters. With size 32, c is 16: the disk reaches to 256 and the ring starts at 196.
      // Pixel (20, 10) has dx 4, dy -6 and d2 52, so it is first face, then sector. Corner (0, 0)
      // has 512 and stays transparent.
      int d2 = dx * dx + dy * dy;
      std::uint8_t p = IconImage::kTransparent;
      if (d2 <= c * c) p = 1;
      if (d2 <= c * c && d2 >= (c - 2) * (c - 2)) p = 0;
      if (d2 < (c - 2) * (c - 2) && dx > 0 && dy < 0) p = 2;
      if (d2 <= 4) p = 3;
      image.pixels[static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)] = p;
    }
  }
  return image;
}

// All buttons made here share one size and are tab stops; extra adds what sets one apart, such as
// BS_DEFAULT or BS_HELP.
ControlTemplate button(USHORT id, const char* text, SHORT x, SHORT y, ULONG extra) {
  return ControlTemplate{
      WC_BUTTON, text, id, x, y, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | extra, {}, {}};
}

// A text row 8 units high in the same monospaced font as the list, so that the header and ruler
// columns line up with the list's lines.
ControlTemplate line(USHORT id, const char* text, SHORT x, SHORT y, SHORT cx, ULONG extra = 0) {
  return ControlTemplate{WC_STATIC,
                         text,
                         id,
                         x,
                         y,
                         cx,
                         8,
                         WS_VISIBLE | WS_GROUP | SS_TEXT | extra,
                         {presParamRgb(PP_FOREGROUNDCOLOR, 0, 0, 0),
                          presParamText(PP_FONTNAMESIZE, "10.System Monospaced")},
                         {}};
}

ResourceSet build() {
  ResourceSet set;
  // Positions are in dialog units from the bottom left corner, with y growing upwards. From the
  // bottom, the gauge takes 0 to 28, the total 32 to 40, the list 43 to 110, the ruler 112 to 120,
  // the header 120 to 128 and the label 130 to 138, within a height of 140.
  DialogTemplate main;
  main.id = kMainDialog;
  main.x = 1;
  main.y = 1;
  main.cx = 300;
  main.cy = 140;
  main.style = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
  main.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_NOBYTEALIGN;
  main.controls.push_back(button(kRefresh, "~Refresh", 250, 0, BS_DEFAULT));
  main.controls.push_back(button(kQuit, "~Quit", 208, 0, 0));
  // BS_HELP makes this button send WM_HELP instead of WM_COMMAND, which is why the main procedure
  // opens the help under that message.
  main.controls.push_back(button(kHelp, "~Help", 250, 16, BS_HELP));
  // An SS_ICON control finds its image by the resource number in its text; kIcon is the control's
  // id here, and also the key of the icon in the set.
  main.controls.push_back(ControlTemplate{
      WC_STATIC, "#256", kIcon, 188, 0, 16, 15, WS_VISIBLE | WS_GROUP | SS_ICON, {}, {}});
  main.controls.push_back(
      line(kLabel, "~Lines (Alt+L, then arrows, PgUp/PgDn, Home/End):", 2, 130, 290, DT_MNEMONIC));
  // The highlight background equals the list's own background, so a selected line gets no visible
  // bar.
  main.controls.push_back(ControlTemplate{WC_LISTBOX,
                                          "",
                                          kList,
                                          1,
                                          43,
                                          296,
                                          67,
                                          WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL,
                                          {presParamRgb(PP_BACKGROUNDCOLOR, 204, 204, 204),
                                           presParamRgb(PP_HILITEFOREGROUNDCOLOR, 0, 0, 0),
                                           presParamRgb(PP_HILITEBACKGROUNDCOLOR, 204, 204, 204),
                                           presParamText(PP_FONTNAMESIZE, "10.System Monospaced")},
                                          {}});
  main.controls.push_back(line(kHeader, "", 2, 120, 290));
  main.controls.push_back(line(kRuler, "", 2, 112, 290));
  // Read-only and without WS_TABSTOP, so Tab passes it by. SLS_OWNERDRAW is what brings
  // WM_DRAWITEM to the dialog for the ribbon. The 101 increments give positions 0 to 100, one for
  // each percent.
  main.controls.push_back(ControlTemplate{WC_SLIDER,
                                          "",
                                          kGauge,
                                          4,
                                          0,
                                          176,
                                          28,
                                          WS_VISIBLE | SLS_HORIZONTAL | SLS_BOTTOM |
                                              SLS_SNAPTOINCREMENT | SLS_OWNERDRAW | SLS_READONLY |
                                              SLS_RIBBONSTRIP,
                                          {presParamText(PP_FONTNAMESIZE, "10.System Monospaced")},
                                          sliderControlData(101, 0)});
  main.controls.push_back(line(kTotal, "", 2, 32, 290));
  // Stores a copy, so controls have to be added to main before this point.
  set.dialogs[kMainDialog] = main;

  DialogTemplate help;
  help.id = kHelpDialog;
  help.x = 40;
  help.y = 40;
  help.cx = 240;
  help.cy = 90;
  help.style = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
  help.frameFlags = FCF_TITLEBAR | FCF_SYSMENU;
  help.controls.push_back(ControlTemplate{
      WC_BUTTON, "~Ok", DID_OK, 196, 0, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, {}, {}});
  help.controls.push_back(ControlTemplate{
      WC_STATIC, "#256", kIcon, 150, 0, 16, 15, WS_VISIBLE | WS_GROUP | SS_ICON, {}, {}});
  const char* lines[] = {"Keys of this demo:",
                         "  Tab, Shift+Tab, arrows: move the focus",
                         "  Enter: the focused or the default button",
                         "  Alt+letter: the underlined button; Esc: cancel",
                         "  F10 or Alt+Space: system menu; Ctrl+W: Window List",
                         "  Esc closes this window; Esc in the main one beeps"};
  // The six lines go down from 80 to 30 in steps of 10, which leaves row 20 for kHelpLine. They
  // share the id 999, as no code here addresses them singly.
  SHORT y = 80;
  for (const char* text : lines) {
    help.controls.push_back(ControlTemplate{
        WC_STATIC, text, 999, 1, y, 236, 8, WS_VISIBLE | WS_GROUP | SS_TEXT, {}, {}});
    y = static_cast<SHORT>(y - 10);
  }
  help.controls.push_back(ControlTemplate{
      WC_STATIC, "", kHelpLine, 1, 20, 236, 8, WS_VISIBLE | WS_GROUP | SS_TEXT, {}, {}});
  set.dialogs[kHelpDialog] = help;

  // The first and third images have the same pixels and differ only in the display size they are
  // tagged with; the second is larger, for 1024 x 768.
  IconResource icon;
  icon.images.push_back(diskIcon(32, 0, 0));
  icon.images.push_back(diskIcon(40, 1024, 768));
  icon.images.push_back(diskIcon(32, 640, 350));
  set.pointers[kIcon] = icon;
  return set;
}

}  // namespace

const ResourceSet& demoResources() {
  // A function-local static is initialised once, even with concurrent first calls, and the
  // reference stays valid until the program exits.
  static const ResourceSet set = build();
  return set;
}

}  // namespace volsum::pm::demo
