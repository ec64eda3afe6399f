#pragma once
// Resource and control ids of the PM programs' dialogs (the resource script uses the same).

#include "platform/pm/templates/pm_types.h"

namespace volsum::os2 {

inline constexpr ULONG kMainDialog = 100;
inline constexpr ULONG kHelpDialog = 101;
inline constexpr ULONG kIconId = 256;

// Dialog 100.
inline constexpr USHORT kListBox = 101;
inline constexpr USHORT kRefreshButton = 102;
inline constexpr USHORT kQuitButton = 103;
inline constexpr USHORT kGauge = 105;
inline constexpr USHORT kGrandTotalLine = 106;
inline constexpr USHORT kHelpButton = 107;
inline constexpr USHORT kHeaderLine = 108;
inline constexpr USHORT kRulerLine = 110;

// Dialog 101.
inline constexpr USHORT kHelpTextField = 100;

}  // namespace volsum::os2
