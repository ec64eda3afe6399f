/*
 * Tells what kind of thing a symbolic name in a resource script is, from a fixed table keyed by
 * the name's spelling. nameKind reads that table, while classStyleKind is a separate mapping from
 * a window class to the kind of style it takes. Their results can be compared to check a style
 * against its control: BS_HELP and WC_BUTTON both lead to ButtonStyle, whereas SS_TEXT leads to
 * StaticStyle. Only kinds are given out, not the constants' values.
 */
#include "resources/rc_names.h"

#include <map>

#include "platform/pm/templates/pm_constants.h"

namespace volsum::resources::rc {
namespace {

// Every entry names a constant of pm_constants.h, so a name the generated code could not
// compile fails here, when the compiler itself is built.
#define VOLSUM_RC_NAME(kind, name)                             \
  {                                                            \
#name, { NameKind::kind, static_cast<const void*>(&name) } \
  }

// One row's data. The constant is held by address as a const void*, so constants of different
// types fit the same table; taking the address also needs a real object, which a plain #define of
// a number would not be.
struct Entry {
  NameKind kind;
  const void* constant;
};

// Built on the first call and not changed afterwards, so every caller shares one table. The key is
// the macro argument as spelled, through the # operator. A name listed twice would keep its first
// row without any error, since a map ignores later duplicates.
const std::map<std::string, Entry>& names() {
  static const std::map<std::string, Entry> table = {
      VOLSUM_RC_NAME(WindowStyle, WS_VISIBLE),
      VOLSUM_RC_NAME(WindowStyle, WS_DISABLED),
      VOLSUM_RC_NAME(WindowStyle, WS_CLIPCHILDREN),
      VOLSUM_RC_NAME(WindowStyle, WS_CLIPSIBLINGS),
      VOLSUM_RC_NAME(WindowStyle, WS_SAVEBITS),
      VOLSUM_RC_NAME(WindowStyle, WS_SYNCPAINT),
      VOLSUM_RC_NAME(WindowStyle, WS_GROUP),
      VOLSUM_RC_NAME(WindowStyle, WS_TABSTOP),
      VOLSUM_RC_NAME(FrameStyle, FS_BORDER),
      VOLSUM_RC_NAME(FrameStyle, FS_DLGBORDER),
      VOLSUM_RC_NAME(FrameStyle, FS_SIZEBORDER),
      VOLSUM_RC_NAME(FrameStyle, FS_NOBYTEALIGN),
      VOLSUM_RC_NAME(FrameFlag, FCF_TITLEBAR),
      VOLSUM_RC_NAME(FrameFlag, FCF_SYSMENU),
      VOLSUM_RC_NAME(FrameFlag, FCF_MENU),
      VOLSUM_RC_NAME(FrameFlag, FCF_SIZEBORDER),
      VOLSUM_RC_NAME(FrameFlag, FCF_MINBUTTON),
      VOLSUM_RC_NAME(FrameFlag, FCF_MAXBUTTON),
      VOLSUM_RC_NAME(FrameFlag, FCF_MINMAX),
      VOLSUM_RC_NAME(FrameFlag, FCF_HIDEBUTTON),
      VOLSUM_RC_NAME(FrameFlag, FCF_DLGBORDER),
      VOLSUM_RC_NAME(FrameFlag, FCF_BORDER),
      VOLSUM_RC_NAME(FrameFlag, FCF_NOBYTEALIGN),
      VOLSUM_RC_NAME(FrameFlag, FCF_TASKLIST),
      VOLSUM_RC_NAME(FrameFlag, FCF_ICON),
      VOLSUM_RC_NAME(ButtonStyle, BS_PUSHBUTTON),
      VOLSUM_RC_NAME(ButtonStyle, BS_HELP),
      VOLSUM_RC_NAME(ButtonStyle, BS_DEFAULT),
      VOLSUM_RC_NAME(ButtonStyle, BS_NOPOINTERFOCUS),
      VOLSUM_RC_NAME(StaticStyle, SS_TEXT),
      VOLSUM_RC_NAME(StaticStyle, SS_GROUPBOX),
      VOLSUM_RC_NAME(StaticStyle, SS_ICON),
      VOLSUM_RC_NAME(StaticStyle, SS_FGNDRECT),
      VOLSUM_RC_NAME(StaticStyle, DT_LEFT),
      VOLSUM_RC_NAME(StaticStyle, DT_CENTER),
      VOLSUM_RC_NAME(StaticStyle, DT_RIGHT),
      VOLSUM_RC_NAME(StaticStyle, DT_TOP),
      VOLSUM_RC_NAME(StaticStyle, DT_VCENTER),
      VOLSUM_RC_NAME(StaticStyle, DT_BOTTOM),
      VOLSUM_RC_NAME(StaticStyle, DT_MNEMONIC),
      VOLSUM_RC_NAME(ListStyle, LS_MULTIPLESEL),
      VOLSUM_RC_NAME(ListStyle, LS_OWNERDRAW),
      VOLSUM_RC_NAME(ListStyle, LS_NOADJUSTPOS),
      VOLSUM_RC_NAME(ListStyle, LS_HORZSCROLL),
      VOLSUM_RC_NAME(SliderStyle, SLS_HORIZONTAL),
      VOLSUM_RC_NAME(SliderStyle, SLS_VERTICAL),
      VOLSUM_RC_NAME(SliderStyle, SLS_CENTER),
      VOLSUM_RC_NAME(SliderStyle, SLS_BOTTOM),
      VOLSUM_RC_NAME(SliderStyle, SLS_TOP),
      VOLSUM_RC_NAME(SliderStyle, SLS_LEFT),
      VOLSUM_RC_NAME(SliderStyle, SLS_RIGHT),
      VOLSUM_RC_NAME(SliderStyle, SLS_SNAPTOINCREMENT),
      VOLSUM_RC_NAME(SliderStyle, SLS_OWNERDRAW),
      VOLSUM_RC_NAME(SliderStyle, SLS_READONLY),
      VOLSUM_RC_NAME(SliderStyle, SLS_RIBBONSTRIP),
      VOLSUM_RC_NAME(SliderStyle, SLS_PRIMARYSCALE1),
      VOLSUM_RC_NAME(SliderStyle, SLS_PRIMARYSCALE2),
      VOLSUM_RC_NAME(ColorParam, PP_FOREGROUNDCOLOR),
      VOLSUM_RC_NAME(ColorParam, PP_BACKGROUNDCOLOR),
      VOLSUM_RC_NAME(ColorParam, PP_HILITEFOREGROUNDCOLOR),
      VOLSUM_RC_NAME(ColorParam, PP_HILITEBACKGROUNDCOLOR),
      VOLSUM_RC_NAME(ColorParam, PP_DISABLEDFOREGROUNDCOLOR),
      VOLSUM_RC_NAME(TextParam, PP_FONTNAMESIZE),
      VOLSUM_RC_NAME(WindowClass, WC_BUTTON),
      VOLSUM_RC_NAME(WindowClass, WC_STATIC),
      VOLSUM_RC_NAME(WindowClass, WC_LISTBOX),
      VOLSUM_RC_NAME(WindowClass, WC_SLIDER),
  };
  return table;
}

#undef VOLSUM_RC_NAME

}  // namespace

std::optional<NameKind> nameKind(const std::string& name) {
  // The match is exact and case-sensitive: "ws_visible" is unknown although WS_VISIBLE is listed.
  auto it = names().find(name);
  if (it == names().end()) return std::nullopt;
  return it->second.kind;
}

// Answers a different question from nameKind, which gives WindowClass for all four of these names.
// StaticStyle covers the DT_* names as well as SS_*, as the table files both under it. WS_* styles
// belong to no class and are not reported here. A new class with its own styles needs a branch
// here besides its rows in the table, otherwise it comes back as nullopt.
std::optional<NameKind> classStyleKind(const std::string& className) {
  if (className == "WC_BUTTON") return NameKind::ButtonStyle;
  if (className == "WC_STATIC") return NameKind::StaticStyle;
  if (className == "WC_LISTBOX") return NameKind::ListStyle;
  if (className == "WC_SLIDER") return NameKind::SliderStyle;
  return std::nullopt;
}

}  // namespace volsum::resources::rc
