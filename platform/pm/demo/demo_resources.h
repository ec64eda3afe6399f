#pragma once
// The resources of the demo program: dialog 100 (the main window), dialog 101 (help) and
// pointer 256 (the icon, three images for different displays).

#include "platform/pm/templates/dialog_template.h"

namespace volsum::pm::demo {

inline constexpr USHORT kMainDialog = 100;
inline constexpr USHORT kHelpDialog = 101;
inline constexpr USHORT kIcon = 256;
inline constexpr USHORT kRefresh = 102;
inline constexpr USHORT kQuit = 103;
inline constexpr USHORT kGauge = 105;
inline constexpr USHORT kTotal = 106;
inline constexpr USHORT kHelp = 107;
inline constexpr USHORT kHeader = 108;
inline constexpr USHORT kLabel = 109;
inline constexpr USHORT kRuler = 110;
inline constexpr USHORT kList = 101;
inline constexpr USHORT kHelpLine = 100;

/// The demo's resource set (built once).
const ResourceSet& demoResources();

}  // namespace volsum::pm::demo
