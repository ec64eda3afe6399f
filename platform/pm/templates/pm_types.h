#pragma once
// The basic types, structures and message-parameter packers of the Presentation Manager
// stand-in, written for the calls the PM programs make. Handles are 32-bit unsigned values.

#include <cstdint>
#include <type_traits>

/// Calling-convention markers of window procedures; empty on this system.
#define EXPENTRY
#define APIENTRY

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using UCHAR = unsigned char;
using CHAR = char;
using BYTE = unsigned char;
using BOOL = std::uint32_t;
using PVOID = void*;
using PSZ = char*;
using PCSZ = const char*;
using PCH = char*;
using PCCH = const char*;
using PULONG = ULONG*;

/// A window handle: a 32-bit unsigned value, 0 meaning none.
using HWND = std::uint32_t;
using LHANDLE = std::uint32_t;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HPS = LHANDLE;
using HPOINTER = LHANDLE;
using HMODULE = LHANDLE;
using HSWITCH = LHANDLE;
using HPROGRAM = LHANDLE;
using PID = ULONG;
using TID = ULONG;
using PPID = PID*;
using PTID = TID*;

inline constexpr LHANDLE NULLHANDLE = 0;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

/// A message parameter or result: one machine word that carries a number or a pointer.
using MPARAM = void*;
using MRESULT = void*;
inline constexpr MPARAM MPVOID = nullptr;

/// A window procedure: (window, message, first parameter, second parameter) -> result.
using PFNWP = MRESULT (*)(HWND, ULONG, MPARAM, MPARAM);

/// Any integer type a program passes to the packers below.
template <class T>
concept PmInteger = std::is_integral_v<T> || std::is_enum_v<T>;

/// Packs a 32-bit value into a message parameter (the low 32 bits are kept).
template <PmInteger T>
inline MPARAM MPFROMLONG(T value) {
  return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(static_cast<ULONG>(value)));
}
/// Packs one 16-bit value (signed values keep their 16-bit pattern).
template <PmInteger T>
inline MPARAM MPFROMSHORT(T value) {
  return MPFROMLONG(static_cast<USHORT>(value));
}
/// Packs two 16-bit values: the first in the low word, the second in the high word.
template <PmInteger A, PmInteger B>
inline MPARAM MPFROM2SHORT(A low, B high) {
  return MPFROMLONG(static_cast<ULONG>(static_cast<USHORT>(low)) |
                    (static_cast<ULONG>(static_cast<USHORT>(high)) << 16));
}
/// Packs a pointer.
inline MPARAM MPFROMP(const void* pointer) { return const_cast<void*>(pointer); }
/// Packs a window handle.
inline MPARAM MPFROMHWND(HWND hwnd) { return MPFROMLONG(hwnd); }
/// Packs a 16-bit value and two bytes (the layout of WM_CHAR's first parameter).
template <PmInteger S, PmInteger C1, PmInteger C2>
inline MPARAM MPFROMSH2CH(S s, C1 c1, C2 c2) {
  return MPFROMLONG(static_cast<ULONG>(static_cast<USHORT>(s)) |
                    (static_cast<ULONG>(static_cast<UCHAR>(c1)) << 16) |
                    (static_cast<ULONG>(static_cast<UCHAR>(c2)) << 24));
}

/// Unpacks the low 32 bits.
inline ULONG LONGFROMMP(MPARAM mp) {
  return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp));
}
/// Unpacks the low 16 bits.
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp)); }
/// Unpacks the high 16 bits.
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) >> 16); }
/// Unpacks byte 0 ... 3 of the low 32 bits.
inline UCHAR CHAR1FROMMP(MPARAM mp) { return static_cast<UCHAR>(LONGFROMMP(mp)); }
inline UCHAR CHAR2FROMMP(MPARAM mp) { return static_cast<UCHAR>(LONGFROMMP(mp) >> 8); }
inline UCHAR CHAR3FROMMP(MPARAM mp) { return static_cast<UCHAR>(LONGFROMMP(mp) >> 16); }
inline UCHAR CHAR4FROMMP(MPARAM mp) { return static_cast<UCHAR>(LONGFROMMP(mp) >> 24); }
/// Unpacks a pointer.
inline void* PVOIDFROMMP(MPARAM mp) { return mp; }
/// Unpacks a window handle.
inline HWND HWNDFROMMP(MPARAM mp) { return LONGFROMMP(mp); }

/// Result packers and unpackers (the same word as a message parameter).
template <PmInteger T>
inline MRESULT MRFROMLONG(T value) {
  return MPFROMLONG(value);
}
template <PmInteger T>
inline MRESULT MRFROMSHORT(T value) {
  return MPFROMSHORT(value);
}
template <PmInteger A, PmInteger B>
inline MRESULT MRFROM2SHORT(A low, B high) {
  return MPFROM2SHORT(low, high);
}
inline MRESULT MRFROMP(const void* pointer) { return MPFROMP(pointer); }
inline ULONG LONGFROMMR(MRESULT mr) { return LONGFROMMP(mr); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return SHORT1FROMMP(mr); }
inline USHORT SHORT2FROMMR(MRESULT mr) { return SHORT2FROMMP(mr); }

/// A point in window coordinates (pixels, origin at the lower left).
struct POINTL {
  LONG x;
  LONG y;
};
using PPOINTL = POINTL*;

/// A rectangle in window coordinates; the left and bottom edges are inside, right and top not.
struct RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
};
using PRECTL = RECTL*;

/// A queued message as WinGetMsg returns it.
struct QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time;
  POINTL ptl;
  ULONG reserved;
};
using PQMSG = QMSG*;

/// One item of a menu, as MM_QUERYITEM fills it and MM_INSERTITEM reads it.
struct MENUITEM {
  SHORT iPosition;
  USHORT afStyle;
  USHORT afAttribute;
  USHORT id;
  HWND hwndSubMenu;
  ULONG hItem;
};
using PMENUITEM = MENUITEM*;

/// What an owner-drawn control asks its owner to draw (WM_DRAWITEM's second parameter).
struct OWNERITEM {
  HWND hwnd;
  HPS hps;
  ULONG fsState;
  ULONG fsAttribute;
  ULONG fsStateOld;
  ULONG fsAttributeOld;
  RECTL rclItem;
  LONG idItem;
  ULONG hItem;
};
using POWNERITEM = OWNERITEM*;

/// Longest switch-list title, without its NUL.
inline constexpr ULONG MAXNAMEL = 60;

/// A switch-list (Window List) entry.
struct SWCNTRL {
  HWND hwnd;
  HWND hwndIcon;
  HPROGRAM hprog;
  PID idProcess;
  ULONG idSession;
  ULONG uchVisibility;
  ULONG fbJump;
  CHAR szSwtitle[MAXNAMEL + 4];
  ULONG bProgType;
};
using PSWCNTRL = SWCNTRL*;

/// Slider control data: increments and spacing (pixels, 0 = chosen by the control) per scale.
struct SLDCDATA {
  ULONG cbSize;
  USHORT usScale1Increments;
  USHORT usScale1Spacing;
  USHORT usScale2Increments;
  USHORT usScale2Spacing;
};
using PSLDCDATA = SLDCDATA*;
