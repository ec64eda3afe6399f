#pragma once
// Layouts of the records that the DOS services read and write in the program's memory
// (little-endian), and the DOS error codes they answer with.

#include <cstddef>
#include <cstdint>

namespace volsum::dos {

/// Find-first result in the disk transfer area: attribute byte and the 13-byte ASCIZ name.
inline constexpr std::size_t kDtaSize = 43;
inline constexpr std::size_t kDtaAttributeOffset = 0x15;
inline constexpr std::size_t kDtaNameOffset = 0x1E;
inline constexpr std::size_t kDtaNameSize = 13;
/// Attribute bit of a volume label in find-first (CX) and in the DTA.
inline constexpr std::uint16_t kAttributeVolumeLabel = 0x08;

/// Generic IOCTL minor code 66h (Get Media ID) record, 25 bytes.
inline constexpr std::size_t kMediaIdSize = 25;
inline constexpr std::size_t kMediaIdLevelOffset = 0;   ///< 16-bit info level, 0
inline constexpr std::size_t kMediaIdSerialOffset = 2;  ///< 32-bit serial number
inline constexpr std::size_t kMediaIdLabelOffset = 6;   ///< 11 characters, blank-filled
inline constexpr std::size_t kMediaIdLabelSize = 11;
inline constexpr std::size_t kMediaIdFsTypeOffset = 17;  ///< 8 characters, blank-filled
inline constexpr std::size_t kMediaIdFsTypeSize = 8;
/// CX of Get Media ID: category 48h (FAT32-aware) or 08h (disk drive), minor code 66h.
inline constexpr std::uint16_t kGetMediaId48 = 0x4866;
inline constexpr std::uint16_t kGetMediaId08 = 0x0866;

/// AX=7303h (Get Extended Free Space on Drive) record, 44 bytes.
inline constexpr std::size_t kExtFreeSize = 44;
inline constexpr std::size_t kExtFreeSizeOffset = 0;            ///< 16-bit record size
inline constexpr std::size_t kExtFreeVersionOffset = 2;         ///< 16-bit, 0
inline constexpr std::size_t kExtFreeSectorsPerUnitOffset = 4;  ///< 32-bit each from here
inline constexpr std::size_t kExtFreeBytesPerSectorOffset = 8;
inline constexpr std::size_t kExtFreeUnitsFreeOffset = 12;
inline constexpr std::size_t kExtFreeUnitsTotalOffset = 16;
inline constexpr std::size_t kExtFreeSectorsFreeOffset = 20;
inline constexpr std::size_t kExtFreeSectorsTotalOffset = 24;
inline constexpr std::size_t kExtFreeUnitsFreeRawOffset = 28;
inline constexpr std::size_t kExtFreeUnitsTotalRawOffset = 32;

/// AX=5F02h (Get Redirection List Entry) buffers: local name and network name, 128 bytes each.
inline constexpr std::size_t kRedirectionBufferSize = 128;
/// BL of a redirection entry: a printer or a disk drive.
inline constexpr std::uint8_t kDeviceTypePrinter = 3;
inline constexpr std::uint8_t kDeviceTypeDisk = 4;

/// AX=4409h: DX bit of a remote (redirected) drive.
inline constexpr std::uint16_t kDeviceRemoteBit = 0x1000;

/// AX=71A0h (Get Volume Information): BX flags of a volume with long names.
inline constexpr std::uint16_t kVolumeCasePreserved = 0x0002;
inline constexpr std::uint16_t kVolumeLongNames = 0x4000;

/// DOS error codes (AX with the carry set).
inline constexpr std::uint16_t kErrorInvalidFunction = 0x01;
inline constexpr std::uint16_t kErrorPathNotFound = 0x03;
inline constexpr std::uint16_t kErrorInvalidDrive = 0x0F;
inline constexpr std::uint16_t kErrorNoMoreFiles = 0x12;
inline constexpr std::uint16_t kErrorNotReady = 0x15;
inline constexpr std::uint16_t kErrorBadLength = 0x18;
/// AH=36h: AX of a drive DOS does not know.
inline constexpr std::uint16_t kFreeSpaceInvalidDrive = 0xFFFF;
/// AX=71A0h on a DOS without the long-name interface: AL 0, carry and CX untouched.
inline constexpr std::uint16_t kLongNamesUnsupported = 0x7100;

/// INT 24h: DI error code of a drive that is not ready; the handler's answers in AL.
inline constexpr std::uint16_t kCriticalNotReady = 0x02;
inline constexpr std::uint8_t kCriticalIgnore = 0;
inline constexpr std::uint8_t kCriticalRetry = 1;
inline constexpr std::uint8_t kCriticalAbort = 2;
inline constexpr std::uint8_t kCriticalFail = 3;

}  // namespace volsum::dos
