#pragma once
// The 16-bit control-program calls of the OS/2 1.x build. Their structures are packed to
// two-byte boundaries as that system's compilers lay them out.

#include "platform/doscalls/os2_types.h"

namespace volsum::doscalls::v16 {

typedef USHORT HFILE;  ///< 16-bit file handle; 0xFFFF names no file
typedef HFILE* PHFILE;

#pragma pack(push, 2)
/// The 16-bit attach answer: each name right after its own length word: szName at 4,
/// cbFSDName at cbName + 5, szFSDName at cbName + 7, cbFSAData at cbName + cbFSDName + 8,
/// rgFSAData at cbName + cbFSDName + 10. Only the fixed head is declared.
struct FSQBUFFER {
  USHORT iType;
  USHORT cbName;
  UCHAR szName[1];
};

/// The level-1 answer of DosQFSInfo: 18 bytes.
struct FSALLOCATE {
  ULONG idFileSystem;
  ULONG cSectorUnit;
  ULONG cUnit;
  ULONG cUnitAvail;
  USHORT cbSector;
};
static_assert(sizeof(FSALLOCATE) == 18);

/// The level-2 answer: the two creation words hold the serial number, low word first; the
/// label follows at byte 4 (18 bytes with padding).
struct FSINFO {
  USHORT fdateCreation;
  USHORT ftimeCreation;
  VOLUMELABEL vol;
};
static_assert(sizeof(FSINFO) == 18);
#pragma pack(pop)

/// As DosQueryFSAttach, in the 16-bit layout; ulReserved must be 0.
USHORT DosQFSAttach(PSZ pszDevName, USHORT usOrdinal, USHORT usInfoLevel, PBYTE pFSAttBuf,
                    PUSHORT pcbAttBuf, ULONG ulReserved);
/// As DosQueryFSInfo, with the 16-bit structures (level 1 needs 18 bytes, level 2 17).
USHORT DosQFSInfo(USHORT usDriveNumber, USHORT usFSInfoLevel, PBYTE pFSInfoBuf, USHORT cbFSInfoBuf);
/// Opens a drive ("C:") for device access: OPEN_FLAGS_DASD in fsOpenMode, fsOpenFlags
/// OPEN_ACTION_OPEN_IF_EXISTS, ulReserved 0. *pusAction := FILE_EXISTED. The handle must be
/// closed with DosClose; at most 20 are open at once (ERROR_TOO_MANY_OPEN_FILES).
USHORT DosOpen(PSZ pszFname, PHFILE phfOpen, PUSHORT pusAction, ULONG ulFSize, USHORT usAttr,
               USHORT fsOpenFlags, USHORT fsOpenMode, ULONG ulReserved);
/// IOCTL_DISK / DSK_BLOCKREMOVABLE on an opened drive (hDev 0xFFFF: the unit in the packet).
/// pvData: the one answer byte; pvParms: the two-byte packet.
USHORT DosDevIOCtl(PVOID pvData, PVOID pvParms, USHORT usFunction, USHORT usCategory, HFILE hDev);
/// Closes a handle of DosOpen; an unknown one: ERROR_INVALID_HANDLE.
USHORT DosClose(HFILE hf);
/// As the 32-bit DosError.
USHORT DosError(USHORT fEnable);
/// As the 32-bit DosBeep.
USHORT DosBeep(USHORT usFrequency, USHORT usDuration);

}  // namespace volsum::doscalls::v16
