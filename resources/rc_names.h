#pragma once
// The symbolic names a resource script may use, and where each may stand.

#include <optional>
#include <string>

namespace volsum::resources::rc {

/// What a name stands for in a script.
enum class NameKind {
  WindowStyle,  ///< WS_*: any window
  FrameStyle,   ///< FS_*: a dialog frame
  FrameFlag,    ///< FCF_*: a dialog frame's FLAGS
  ButtonStyle,  ///< BS_*
  StaticStyle,  ///< SS_* and DT_*
  ListStyle,    ///< LS_*
  SliderStyle,  ///< SLS_*
  ColorParam,   ///< PP_* taking RGB r,g,b
  TextParam,    ///< PP_* taking a string
  WindowClass,  ///< WC_*
};

/// The kind of a known name, or nullopt for a name the compiler does not know.
std::optional<NameKind> nameKind(const std::string& name);

/// The control style kind that belongs to a window class name (WC_BUTTON: ButtonStyle ...), or
/// nullopt for a class without styles of its own.
std::optional<NameKind> classStyleKind(const std::string& className);

}  // namespace volsum::resources::rc
