#pragma once
// Base types, result codes and constants of the control-program calls, as the programs spell
// them. Values written for this system.

#include <cstdint>

typedef std::uint32_t ULONG;
typedef std::uint16_t USHORT;
typedef std::uint8_t BYTE;
typedef std::uint8_t UCHAR;
typedef char CHAR;
typedef ULONG APIRET;
typedef ULONG HFILE;  ///< 32-bit file handle; 0xFFFFFFFF (-1) names no file
typedef void* PVOID;
typedef ULONG* PULONG;
typedef USHORT* PUSHORT;
typedef BYTE* PBYTE;
typedef char* PSZ;
typedef const char* PCSZ;

/// Result codes (0 is success).
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_FUNCTION = 1;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_INVALID_DRIVE = 15;
inline constexpr APIRET ERROR_NOT_READY = 21;
inline constexpr APIRET ERROR_NOT_SUPPORTED = 50;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_INVALID_CATEGORY = 117;
inline constexpr APIRET ERROR_INVALID_LEVEL = 124;
inline constexpr APIRET ERROR_INVALID_FREQUENCY = 395;

/// DosQueryFSAttach levels and iType values.
inline constexpr ULONG FSAIL_QUERYNAME = 1;
inline constexpr ULONG FSAIL_DEVNUMBER = 2;
inline constexpr ULONG FSAIL_DRVNUMBER = 3;
inline constexpr USHORT FSAT_CHARDEV = 1;
inline constexpr USHORT FSAT_PSEUDODEV = 2;
inline constexpr USHORT FSAT_LOCALDRV = 3;
inline constexpr USHORT FSAT_REMOTEDRV = 4;

/// DosQueryFSInfo levels.
inline constexpr ULONG FSIL_ALLOC = 1;
inline constexpr ULONG FSIL_VOLSER = 2;

/// DosDevIOCtl category and function of the removable-media query.
inline constexpr ULONG IOCTL_DISK = 8;
inline constexpr ULONG DSK_BLOCKREMOVABLE = 0x20;

/// DosError flags: bit 0 enables hard-error pop-ups, bit 1 disables exception pop-ups.
inline constexpr ULONG FERR_DISABLEHARDERR = 0x0000;
inline constexpr ULONG FERR_ENABLEHARDERR = 0x0001;
inline constexpr ULONG FERR_ENABLEEXCEPTION = 0x0000;
inline constexpr ULONG FERR_DISABLEEXCEPTION = 0x0002;

/// DosOpen open flags, open modes, attributes and actions.
inline constexpr USHORT OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr USHORT OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr USHORT OPEN_ACCESS_READONLY = 0x0000;
inline constexpr USHORT OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr USHORT OPEN_FLAGS_NOINHERIT = 0x0080;
inline constexpr USHORT OPEN_FLAGS_NO_CACHE = 0x1000;
inline constexpr USHORT OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
inline constexpr USHORT OPEN_FLAGS_WRITE_THROUGH = 0x4000;
inline constexpr USHORT OPEN_FLAGS_DASD = 0x8000;
inline constexpr USHORT FILE_READONLY = 0x0001;
inline constexpr USHORT FILE_HIDDEN = 0x0002;
inline constexpr USHORT FILE_SYSTEM = 0x0004;
inline constexpr USHORT FILE_ARCHIVED = 0x0020;
inline constexpr USHORT FILE_EXISTED = 0x0001;

/// A volume label: its length, then the text, NUL-terminated (at most 11 characters).
struct VOLUMELABEL {
  BYTE cch;
  CHAR szVolLabel[12];
};
static_assert(sizeof(VOLUMELABEL) == 13);
