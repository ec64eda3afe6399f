/*
 * Answers the 32-bit control-program calls: arguments are checked, the drive query functions
 * supply the facts, and the result is written into the caller's buffer. The attach and information
 * calls query before they compare buffer sizes, so a drive error wins over a short buffer. The
 * device call checks its lengths first. On an error the caller's buffer and lengths stay as they
 * were.
 */
#include "platform/doscalls/doscalls.h"

#include <cstring>

#include "platform/doscalls/drive_queries.h"

using volsum::doscalls::AttachAnswer;

namespace {

/// Lays out the 32-bit attach answer; returns the bytes it needs (writes only if they fit).
ULONG layOutAttach(const AttachAnswer& a, BYTE* out, ULONG room) {
  // Four words, then three strings with a NUL each: "C:", "HPFS" and no data need 8 + 3 + 5 + 1 =
  // 17 bytes.
  const ULONG need =
      static_cast<ULONG>(8 + a.name.size() + 1 + a.fsd.size() + 1 + a.data.size() + 1);
  if (need > room) return need;
  // Writes the low byte first, whatever the host's byte order.
  auto word = [&](std::size_t at, std::size_t value) {
    out[at] = static_cast<BYTE>(value);
    out[at + 1] = static_cast<BYTE>(value >> 8);
  };
  word(0, a.iType);
  // The lengths leave out the NUL; readers add it when they compute the next offset.
  word(2, a.name.size());
  word(4, a.fsd.size());
  word(6, a.data.size());
  BYTE* p = out + 8;
  for (const std::string* s : {&a.name, &a.fsd, &a.data}) {
    std::memcpy(p, s->data(), s->size());
    p[s->size()] = 0;
    // Steps over the text and its NUL: "C:" starts at 8, so the next string starts at 11, which is
    // cbName + 9.
    p += s->size() + 1;
  }
  return need;
}

}  // namespace

APIRET DosQueryFSAttach(PCSZ pszDeviceName, ULONG, ULONG ulFSAInfoLevel, FSQBUFFER2* pfsqb,
                        PULONG pcbBuffLength) {
  if (pfsqb == nullptr || pcbBuffLength == nullptr) return ERROR_INVALID_PARAMETER;
  if (ulFSAInfoLevel != FSAIL_QUERYNAME) return ERROR_INVALID_LEVEL;
  AttachAnswer answer;
  const APIRET rc = volsum::doscalls::queryAttach(pszDeviceName, answer);
  if (rc != NO_ERROR) return rc;
  BYTE* out = reinterpret_cast<BYTE*>(pfsqb);
  const ULONG need = layOutAttach(answer, out, *pcbBuffLength);
  // The needed size is not reported back; *pcbBuffLength keeps the caller's value.
  if (need > *pcbBuffLength) return ERROR_BUFFER_OVERFLOW;
  *pcbBuffLength = need;
  return NO_ERROR;
}

APIRET DosQueryFSInfo(ULONG disknum, ULONG infolevel, PVOID pBuf, ULONG cbBuf) {
  const char letter = volsum::doscalls::letterOfDriveNumber(disknum);
  if (letter == 0) return ERROR_INVALID_DRIVE;
  if (infolevel != FSIL_ALLOC && infolevel != FSIL_VOLSER) return ERROR_INVALID_LEVEL;
  if (pBuf == nullptr) return ERROR_INVALID_PARAMETER;
  BYTE* out = static_cast<BYTE*>(pBuf);
  if (infolevel == FSIL_ALLOC) {
    volsum::machine::Geometry geometry;
    const APIRET rc = volsum::doscalls::queryAllocation(letter, geometry);
    if (rc != NO_ERROR) return rc;
    // Compared with the 18 bytes of fields, not the padded structure size of 20.
    if (cbBuf < kAllocAnswerBytes) return ERROR_BUFFER_OVERFLOW;
    volsum::doscalls::writeAllocation(out, geometry);
    return NO_ERROR;
  }
  ULONG serial = 0;
  std::string label;
  const APIRET rc = volsum::doscalls::queryVolser(letter, serial, label);
  if (rc != NO_ERROR) return rc;
  if (cbBuf < kVolserAnswerBytes) return ERROR_BUFFER_OVERFLOW;
  volsum::doscalls::writeVolser(out, serial, label);
  return NO_ERROR;
}

APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams, ULONG cbParmLenMax,
                   PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax, PULONG pcbDataLen) {
  if (category != IOCTL_DISK) return ERROR_INVALID_CATEGORY;
  if (function != DSK_BLOCKREMOVABLE) return ERROR_INVALID_FUNCTION;
  if (pParams == nullptr || pData == nullptr) return ERROR_INVALID_PARAMETER;
  // The current length is optional, but when given it must also cover the two packet bytes.
  if (cbParmLenMax < 2 || (pcbParmLen != nullptr && *pcbParmLen < 2)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (cbDataLenMax < 1 || (pcbDataLen != nullptr && *pcbDataLen < 1)) {
    return ERROR_BUFFER_OVERFLOW;
  }
  const BYTE* packet = static_cast<const BYTE*>(pParams);
  if (packet[0] != 0) return ERROR_INVALID_PARAMETER;
  char letter = 0;
  // Without a handle the unit byte picks the drive: 2 gives 'C'. With a handle that byte is
  // ignored.
  if (hDevice == 0xFFFFFFFFu) {
    if (packet[1] >= 26) return ERROR_INVALID_DRIVE;
    letter = static_cast<char>('A' + packet[1]);
  } else {
    letter = volsum::doscalls::letterOfHandle(hDevice);
    if (letter == 0) return ERROR_INVALID_HANDLE;
  }
  // Kept in a local so that a failed query leaves *pData alone.
  BYTE answer = 0;
  const APIRET rc = volsum::doscalls::queryRemovable(letter, answer);
  if (rc != NO_ERROR) return rc;
  *static_cast<BYTE*>(pData) = answer;
  if (pcbParmLen != nullptr) *pcbParmLen = 2;
  if (pcbDataLen != nullptr) *pcbDataLen = 1;
  return NO_ERROR;
}

APIRET DosError(ULONG error) {
  return volsum::doscalls::setErrorMode(error) ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

APIRET DosBeep(ULONG frequency, ULONG duration) {
  return volsum::doscalls::beep(frequency, duration);
}
