#pragma once
// A parsed resource script, kept as the C++ expressions the generated file is written from.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pm/templates/dialog_template.h"

namespace volsum::resources::rc {

/// One control line: symbolic names kept as written, texts as code page 850 bytes.
struct Control {
  int line = 0;
  unsigned id = 0;
  std::string classExpr;  ///< WC_* name
  std::string text;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string styleExpr;                    ///< "WS_VISIBLE | SS_TEXT", or "0"
  std::vector<std::string> presParamExprs;  ///< presParamRgb(...) / presParamText(...)
  std::string controlDataExpr;              ///< sliderControlData(...), or empty
};

/// One dialog block: the frame line and its controls in template order.
struct Dialog {
  int line = 0;
  unsigned id = 0;
  std::string title;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string styleExpr;
  std::string flagsExpr;
  unsigned codePage = 0;
  unsigned focusId = 0;
  std::vector<std::string> presParamExprs;
  std::vector<Control> controls;
};

/// One POINTER line with the icon read from its text-art file.
struct Pointer {
  int line = 0;
  unsigned id = 0;
  std::string source;  ///< the art file's path as given in the script
  pm::IconResource icon;
};

/// The whole script after the conditional parts for one program were chosen.
struct Script {
  std::vector<Dialog> dialogs;
  std::vector<Pointer> pointers;
};

}  // namespace volsum::resources::rc
