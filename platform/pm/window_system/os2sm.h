#pragma once
// The switch-list call of the OS/2 1.x interface (module OS2SM, ordinal 9), with its own
// 16-bit entry layout; the entry lands in the same switch list as the 32-bit call's.

#include <cstddef>

#include "platform/pm/templates/pm_types.h"

namespace os2sm {

/// The module ordinal of WinAddSwitchEntry in OS2SM.
inline constexpr unsigned kWinAddSwitchEntryOrdinal = 9;
/// Longest title of a 1.x switch entry, without its NUL.
inline constexpr std::size_t MAXNAMEL = 60;

#pragma pack(push, 2)
/// A switch-list entry of the OS/2 1.x interface: handles 32-bit, process and session 16-bit,
/// visibility and jump flags one byte each, the title NUL-terminated.
struct SWCNTRL {
  HWND hwnd;
  HWND hwndIcon;
  HPROGRAM hprog;
  USHORT idProcess;
  USHORT idSession;
  UCHAR uchVisibility;
  UCHAR fbJump;
  CHAR szSwtitle[MAXNAMEL + 1];
  BYTE fReserved;
};
#pragma pack(pop)
static_assert(offsetof(SWCNTRL, idProcess) == 12 && offsetof(SWCNTRL, uchVisibility) == 16 &&
              offsetof(SWCNTRL, szSwtitle) == 18 && sizeof(SWCNTRL) == 80);

/// Adds an entry to the switch list; its handle, 0 on failure.
HSWITCH WinAddSwitchEntry(const SWCNTRL* pswctl);

}  // namespace os2sm
