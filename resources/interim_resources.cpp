// Interim: the templates written by hand until the resource compiler lands.
#include "platform/pm/pm_constants.h"
#include "resources/program_resources.h"

namespace volsum::resources {
namespace {
using namespace volsum::pm;

// Shared by the text lines and by the list box and slider of the main dialog, so that they use the
// same font.
const char* kFont = "10.System Monospaced";

// Buttons of the main dialog share one size, 40 by 14, and differ in place, text and the style
// bits passed in `extra`. ControlTemplate is filled by position, so the order of the values must
// follow its fields.
ControlTemplate button(USHORT id, const char* text, SHORT x, SHORT y, ULONG extra) {
  return ControlTemplate{
      WC_BUTTON, text, id, x, y, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | extra, {}, {}};
}
// A text line nearly as wide as the main dialog (427 of 437). It starts out empty, with black text
// in the shared font.
ControlTemplate line(USHORT id, SHORT y) {
  return ControlTemplate{
      WC_STATIC,
      "",
      id,
      2,
      y,
      427,
      8,
      WS_VISIBLE | WS_GROUP | SS_TEXT,
      {presParamRgb(PP_FOREGROUNDCOLOR, 0, 0, 0), presParamText(PP_FONTNAMESIZE, kFont)},
      {}};
}
// A square placeholder picture: all pixels are palette index 0, so it shows as one flat 0x404040.
// The pixel count must be size * size; a size of 32 gives 1024 entries.
IconImage icon(USHORT size, USHORT dx, USHORT dy) {
  IconImage image{size, size, dx, dy, {0x404040, 0x00C000}, {}};
  image.pixels.assign(static_cast<std::size_t>(size) * size, 0);
  return image;
}

// Builds the set by value. The map keys repeat the ids stored in the dialogs (100 and 101), and
// the two must be kept equal.
ResourceSet build() {
  ResourceSet set;
  DialogTemplate main;
  main.id = 100;
  main.x = 1;
  main.y = 1;
  main.cx = 437;
  main.cy = 131;
  main.style = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
  main.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_NOBYTEALIGN;
  main.controls.push_back(button(102, "~Refresh", 361, 0, BS_DEFAULT));
  main.controls.push_back(button(103, "~Quit", 320, 0, 0));
  main.controls.push_back(button(107, "~Help", 361, 16, BS_HELP));
  // The text "#256" refers to the icon by number, the key under which the pointer is stored at the
  // end of this function.
  main.controls.push_back(ControlTemplate{
      WC_STATIC, "#256", 256, 268, 0, 16, 15, WS_VISIBLE | WS_GROUP | SS_ICON, {}, {}});
  // The highlight background equals the normal one (204, 204, 204), so a selected row does not
  // stand out by its background.
  main.controls.push_back(ControlTemplate{WC_LISTBOX,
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
                                           presParamText(PP_FONTNAMESIZE, kFont)},
                                          {}});
  main.controls.push_back(line(108, 120));
  main.controls.push_back(line(110, 112));
  main.controls.push_back(ControlTemplate{WC_SLIDER,
                                          "",
                                          105,
                                          20,
                                          0,
                                          240,
                                          28,
                                          WS_VISIBLE | SLS_HORIZONTAL | SLS_BOTTOM |
                                              SLS_SNAPTOINCREMENT | SLS_OWNERDRAW | SLS_READONLY |
                                              SLS_RIBBONSTRIP,
                                          {presParamText(PP_FONTNAMESIZE, kFont)},
                                          sliderControlData(101, 0)});
  main.controls.push_back(line(106, 32));
  set.dialogs[100] = main;

  DialogTemplate help;
  help.id = 101;
  help.x = 2;
  help.y = 35;
  help.cx = 379;
  help.cy = 137;
  help.style = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
  help.frameFlags = FCF_TITLEBAR | FCF_SYSMENU;
  help.controls.push_back(ControlTemplate{
      WC_BUTTON, "~Ok", DID_OK, 336, 0, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, {}, {}});
  help.controls.push_back(ControlTemplate{
      WC_STATIC, "#256", 256, 270, 0, 16, 15, WS_VISIBLE | WS_GROUP | SS_ICON, {}, {}});
  const char* lines[] = {
      "USAGE: VOLSUM [/k | /m] [/A | /S]",
      "   - When CDFS FS is dectected, drive capacity is not added",
      "   even if the drive is displayed",
      "   - Only disk C: to Z: are checked (local or remote mounted)",
      "   - only FAT, HPFS, FAT32, NFS, LAN and CDFS file systems have been tested",
      "Options:",
      "   - use /K or /M to force display in 1.000 or 1.000.000 byte",
      "   - use /A to include any detected dive. (/A forces /S)",
      "   - use /S to force display of remote and local drive in the same list"};
  // Window coordinates grow upwards, so the first line of the help text has the highest y and each
  // next one lies 11 lower: 124, 113, and so on to 36 for the ninth.
  SHORT y = 124;
  for (const char* t : lines) {
    // The lines share the id 999, so a single one cannot be picked out by its id.
    help.controls.push_back(
        ControlTemplate{WC_STATIC, t, 999, 1, y, 377, 8, WS_VISIBLE | WS_GROUP | SS_TEXT, {}, {}});
    // The subtraction is done in int, hence the cast back to SHORT.
    y = static_cast<SHORT>(y - 11);
  }
  // This empty line goes on with the same spacing: 25 is 36 - 11. If a help line is added or
  // removed, this y has to move too.
  help.controls.push_back(
      ControlTemplate{WC_STATIC, "", 100, 1, 25, 377, 8, WS_VISIBLE | WS_GROUP | SS_TEXT, {}, {}});
  set.dialogs[101] = help;
  IconResource pointer;
  // Two of the three images have the same size, 32, and differ only in the dx and dy they are
  // given.
  pointer.images = {icon(32, 0, 0), icon(40, 1024, 768), icon(32, 640, 350)};
  set.pointers[256] = pointer;
  return set;
}
}  // namespace

const ResourceSet& volsumProgramResources() {
  // A function-local static is initialised once even if several threads make the first call
  // together, and callers share the one set.
  static const ResourceSet set = build();
  return set;
}

}  // namespace volsum::resources
