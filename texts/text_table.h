#pragma once
#include <cstdint>

/// The table of user-interface texts: a count (318) and one pointer per entry, numbered
/// 1 … 318. Each entry points at writable storage holding the scrambled text until the
/// DiskSurvey constructor decodes the table in place; plain NUL-terminated text afterwards.
struct TextTable {
  std::uint32_t count;
  char* entry[318];
};

inline constexpr int kTextCount = 318;

/// Entry numbers with a role.
namespace textid {
inline constexpr int kHelpLine = 2;
inline constexpr int kTitle = 6;
inline constexpr int kRulerScratch = 19;  ///< 224 bytes of storage
inline constexpr int kDigitScratch = 20;  ///< 228 bytes of storage
inline constexpr int kSeparator = 23;
inline constexpr int kHeader = 24;
inline constexpr int kHeading = 25;  ///< DOS: printed before the header
inline constexpr int kClosing = 27;  ///< DOS: printed after the grand total
inline constexpr int kGrandTotal = 28;
inline constexpr int kDriveLine = 29;
inline constexpr int kFiller = 30;
inline constexpr int kLocalTotal = 31;
inline constexpr int kRemoteTotal = 32;
inline constexpr int kScaleLead = 44;  ///< DOS: first argument of the scale line
inline constexpr int kLocalFs = 45;    ///< DOS: file-system name of a local drive
inline constexpr int kCdFs = 46;       ///< CD file-system name ("CDFS")
inline constexpr int kNetworkFs = 47;  ///< DOS: redirected network drive
inline constexpr int kCdRomFs = 48;    ///< DOS: CD drive with 2048-byte sectors
inline constexpr int kUnitBytes = 53;
inline constexpr int kUnitThousands = 54;
inline constexpr int kUnitMillions = 55;
inline constexpr int kUsageFirst = 297;
inline constexpr int kUsageLast = 312;
}  // namespace textid
