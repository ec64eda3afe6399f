#pragma once
// Dialog templates and icons as resources of a program: plain data that a resource compiler
// can emit as aggregate initialisers. Positions and sizes are dialog units (one character cell
// is 4 x 8), origin at the lower left.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/pm/templates/pm_types.h"

namespace volsum::pm {

/// One presentation parameter: its id (PP_*) and its value bytes (an RGB colour is 4 bytes,
/// little-endian 0x00RRGGBB; a font is its name with the NUL).
struct PresParam {
  ULONG id = 0;
  std::vector<std::uint8_t> value;
};

/// A colour presentation parameter.
PresParam presParamRgb(ULONG id, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
/// A text presentation parameter (a font such as "10.System Monospaced").
PresParam presParamText(ULONG id, const std::string& text);

/// One control of a dialog template, in template order.
struct ControlTemplate {
  std::string className;  ///< WC_BUTTON, WC_STATIC, WC_LISTBOX, WC_SLIDER or a registered class
  std::string text;       ///< with '~' mnemonics; "#256" names icon 256 for an SS_ICON static
  USHORT id = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  ULONG style = 0;
  std::vector<PresParam> presParams;
  std::vector<std::uint8_t> controlData;  ///< class-specific, e.g. the SLDCDATA bytes
};

/// A dialog template: the frame and its controls.
struct DialogTemplate {
  USHORT id = 0;
  std::string title;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  ///< the frame's interior, below its title bar
  ULONG style = 0;                     ///< WS_* and FS_* of the frame
  ULONG frameFlags = 0;                ///< FCF_*
  USHORT codePage = 850;
  USHORT focusId = 0;  ///< 0: the first tab stop receives the focus
  std::vector<PresParam> presParams;
  std::vector<ControlTemplate> controls;
};

/// Slider control data bytes (the SLDCDATA layout, little-endian).
std::vector<std::uint8_t> sliderControlData(USHORT scale1Increments, USHORT scale1Spacing,
                                            USHORT scale2Increments = 0, USHORT scale2Spacing = 0);

/// One image of an icon: cx x cy pixels, rows from the top, each pixel an index into the
/// palette or kTransparent. displayCx/displayCy name the display it is drawn for (0: any).
struct IconImage {
  static constexpr std::uint8_t kTransparent = 0xFF;
  USHORT cx = 0, cy = 0;
  USHORT displayCx = 0, displayCy = 0;
  std::vector<std::uint32_t> palette;  ///< 0x00RRGGBB
  std::vector<std::uint8_t> pixels;    ///< cx * cy entries
};

/// A pointer resource: a bitmap array of images, of which the one fitting the device is used.
struct IconResource {
  std::vector<IconImage> images;
};

/// The resources of one program (module handle 0 names them).
struct ResourceSet {
  std::map<USHORT, DialogTemplate> dialogs;
  std::map<USHORT, IconResource> pointers;
};

/// Makes `resources` the program's own resources (NULLHANDLE module); it must outlive their use.
void setProgramResources(const ResourceSet* resources);
/// The program's resources, or null when none were set.
const ResourceSet* programResources();

}  // namespace volsum::pm
