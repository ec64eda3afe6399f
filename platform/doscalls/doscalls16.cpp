/*
 * Offers the 16-bit calls on the same drive queries as the 32-bit ones, with narrower types and
 * packed layouts. The attach, information, open and close calls go to the query functions
 * directly, while the device, error and beep calls widen their arguments and forward to the 32-bit
 * functions. Results are cut to 16 bits on the way out. A handle from DosOpen stays in use until
 * DosClose gives it back.
 */
#include "platform/doscalls/doscalls16.h"

#include <cstring>

#include "platform/doscalls/doscalls.h"
#include "platform/doscalls/drive_queries.h"

namespace volsum::doscalls::v16 {
namespace {

USHORT code16(APIRET rc) { return static_cast<USHORT>(rc); }

// Stores byte by byte, because length words can fall on odd offsets: after "C:" the next one is at
// 7.
void word(BYTE* out, std::size_t value) {
  out[0] = static_cast<BYTE>(value);
  out[1] = static_cast<BYTE>(value >> 8);
}

/// Lays out the 16-bit attach answer; returns the bytes it needs (writes only if they fit).
std::size_t layOutAttach(const AttachAnswer& a, BYTE* out, std::size_t room) {
  // The type word, then a length word, text and NUL for each string: 2 + 5 + 7 + 3 = 17 bytes for
  // "C:", "HPFS" and no data.
  const std::size_t need = 2 + 2 + a.name.size() + 1 + 2 + a.fsd.size() + 1 + 2 + a.data.size() + 1;
  if (need > room) return need;
  word(out, a.iType);
  BYTE* p = out + 2;
  for (const std::string* s : {&a.name, &a.fsd, &a.data}) {
    word(p, s->size());
    std::memcpy(p + 2, s->data(), s->size());
    p[2 + s->size()] = 0;
    // Unlike the 32-bit layout, each length sits right before its text, so a reader must walk the
    // strings in order.
    p += 2 + s->size() + 1;
  }
  return need;
}

}  // namespace

USHORT DosQFSAttach(PSZ pszDevName, USHORT, USHORT usInfoLevel, PBYTE pFSAttBuf, PUSHORT pcbAttBuf,
                    ULONG ulReserved) {
  if (pFSAttBuf == nullptr || pcbAttBuf == nullptr || ulReserved != 0) {
    return code16(ERROR_INVALID_PARAMETER);
  }
  if (usInfoLevel != FSAIL_QUERYNAME) return code16(ERROR_INVALID_LEVEL);
  AttachAnswer answer;
  const APIRET rc = volsum::doscalls::queryAttach(pszDevName, answer);
  if (rc != NO_ERROR) return code16(rc);
  const std::size_t need = layOutAttach(answer, pFSAttBuf, *pcbAttBuf);
  // The caller's length is left unchanged here, and nothing was written.
  if (need > *pcbAttBuf) return code16(ERROR_BUFFER_OVERFLOW);
  *pcbAttBuf = static_cast<USHORT>(need);
  return 0;
}

USHORT DosQFSInfo(USHORT usDriveNumber, USHORT usFSInfoLevel, PBYTE pFSInfoBuf,
                  USHORT cbFSInfoBuf) {
  // The 16-bit structures hold the same bytes as the 32-bit ones, without the padding.
  const char letter = volsum::doscalls::letterOfDriveNumber(usDriveNumber);
  if (letter == 0) return code16(ERROR_INVALID_DRIVE);
  if (usFSInfoLevel != FSIL_ALLOC && usFSInfoLevel != FSIL_VOLSER) {
    return code16(ERROR_INVALID_LEVEL);
  }
  if (pFSInfoBuf == nullptr) return code16(ERROR_INVALID_PARAMETER);
  if (usFSInfoLevel == FSIL_ALLOC) {
    volsum::machine::Geometry geometry;
    const APIRET rc = volsum::doscalls::queryAllocation(letter, geometry);
    if (rc != NO_ERROR) return code16(rc);
    // Inside this namespace the name means the packed 18-byte structure. The global one has 20
    // bytes and would refuse a buffer of exactly 18.
    if (cbFSInfoBuf < sizeof(FSALLOCATE)) return code16(ERROR_BUFFER_OVERFLOW);
    volsum::doscalls::writeAllocation(pFSInfoBuf, geometry);
    return 0;
  }
  ULONG serial = 0;
  std::string label;
  const APIRET rc = volsum::doscalls::queryVolser(letter, serial, label);
  if (rc != NO_ERROR) return code16(rc);
  // Four bytes of serial, one of label length and twelve of label text; the structure's padding
  // byte is not required.
  if (cbFSInfoBuf < 17) return code16(ERROR_BUFFER_OVERFLOW);
  volsum::doscalls::writeVolser(pFSInfoBuf, serial, label);
  return 0;
}

USHORT DosOpen(PSZ pszFname, PHFILE phfOpen, PUSHORT pusAction, ULONG, USHORT, USHORT fsOpenFlags,
               USHORT fsOpenMode, ULONG ulReserved) {
  if (pszFname == nullptr || phfOpen == nullptr || pusAction == nullptr || ulReserved != 0) {
    return code16(ERROR_INVALID_PARAMETER);
  }
  if (fsOpenFlags != OPEN_ACTION_OPEN_IF_EXISTS) return code16(ERROR_INVALID_PARAMETER);
  // This system opens drives only, for device access.
  if ((fsOpenMode & OPEN_FLAGS_DASD) == 0) return code16(ERROR_ACCESS_DENIED);
  const char letter = volsum::doscalls::letterOfDeviceName(pszFname);
  if (letter == 0) return code16(ERROR_FILE_NOT_FOUND);
  // The handle goes through a local, so a failed open leaves *phfOpen and *pusAction untouched.
  USHORT handle = 0;
  const APIRET rc = volsum::doscalls::openDrive(letter, handle);
  if (rc != NO_ERROR) return code16(rc);
  *phfOpen = handle;
  *pusAction = FILE_EXISTED;
  return 0;
}

USHORT DosDevIOCtl(PVOID pvData, PVOID pvParms, USHORT usFunction, USHORT usCategory, HFILE hDev) {
  // This call carries no lengths, so the fixed sizes are assumed: pvParms must hold two bytes and
  // pvData one.
  ULONG parmLength = 2;
  ULONG dataLength = 1;
  // The 16-bit "no file" value has to be widened to the 32-bit one; passed as 0xFFFF it would be
  // looked up as a handle.
  const ULONG handle = hDev == 0xFFFF ? 0xFFFFFFFFu : hDev;
  // Here category comes before function and parameters before data, the reverse of this function's
  // own order.
  return code16(::DosDevIOCtl(handle, usCategory, usFunction, pvParms, 2, &parmLength, pvData, 1,
                              &dataLength));
}

USHORT DosClose(HFILE hf) { return code16(volsum::doscalls::closeDrive(hf)); }

// The leading :: reaches the 32-bit function; without it the call would find this one again.
USHORT DosError(USHORT fEnable) { return code16(::DosError(fEnable)); }

USHORT DosBeep(USHORT usFrequency, USHORT usDuration) {
  return code16(::DosBeep(usFrequency, usDuration));
}

}  // namespace volsum::doscalls::v16
