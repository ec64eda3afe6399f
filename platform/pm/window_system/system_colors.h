#pragma once
// The colours of the system's own parts and of the CLR_* indexes, and colour presentation
// parameters.

#include <optional>

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// The RGB of a CLR_* index (CLR_DEFAULT and unknown indexes give `fallback`).
Rgb colorOf(LONG clr, Rgb fallback = Rgb{0, 0, 0});
/// Colours of the system's own parts.
inline constexpr Rgb kDesktopColor{0, 96, 128};
inline constexpr Rgb kDialogColor{204, 204, 204};
inline constexpr Rgb kTextColor{0, 0, 0};
inline constexpr Rgb kDisabledTextColor{128, 128, 128};
inline constexpr Rgb kActiveTitleColor{0, 0, 128};
inline constexpr Rgb kInactiveTitleColor{160, 160, 160};
inline constexpr Rgb kTitleTextColor{255, 255, 255};
inline constexpr Rgb kBorderColor{64, 64, 64};
inline constexpr Rgb kMenuColor{230, 230, 230};
inline constexpr Rgb kMenuHiliteColor{0, 0, 128};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kTipColor{255, 255, 204};
/// A colour presentation parameter of the window (not inherited), if it is set.
std::optional<Rgb> presColor(HWND hwnd, ULONG id);

}  // namespace volsum::pm
