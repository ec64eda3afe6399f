#pragma once
// What the survey writes into a drive record from the answers of the control program; the same
// for the 32-bit and the 16-bit calls, which differ only in how the answers are laid out.

#include <cstddef>
#include <cstdint>

#include "core/disk_survey.h"
#include "core/drive_entry.h"

namespace volsum::os2 {

/// The record of the next letter in a survey walk: the list's head when `previous` is null,
/// else the record after `previous`; made (it appends itself to the list) the first time.
/// Records made by the first survey serve every later one; a reused record loses its CD mark
/// (`excluded`), which the survey makes again for the drive now at that letter.
DriveEntry* nextSurveyRecord(DiskSurvey& survey, DriveEntry* previous);

/// The NUL-terminated text at offset of an attach answer; "" when the offset lies outside what
/// the call wrote.
const char* attachText(const std::uint8_t* buffer, std::size_t offset, std::size_t written);
/// The little-endian word at offset.
std::uint16_t wordAt(const std::uint8_t* buffer, std::size_t offset);

/// After the attach query: the file-system name and the attach data (a remote resource), or
/// both empty after a failure; a CD file system excludes the drive from the totals.
void takeAttachNames(DriveEntry* entry, bool answered, const char* fsName, const char* data);
/// The drive type from iType: 'L' local, 'R' remote, ' ' anything else (0 after a failure).
void takeDriveType(DriveEntry* entry, std::uint16_t iType);
/// After the label query of a local drive: label and serial as the volume text, or nothing when
/// the query failed (the answer buffer would hold another drive's label). Other drives keep
/// their attach data.
void takeVolumeLabel(DriveEntry* entry, bool answered, const char* label, std::uint32_t serial);
/// After the allocation query: the geometry, or zeros after a failure; made-up geometries read
/// as unknown and 2048-byte sectors mark a CD.
void takeAllocation(DriveEntry* entry, bool answered, std::uint32_t sectorsPerUnit,
                    std::uint16_t bytesPerSector, std::uint32_t unitsFree,
                    std::uint32_t unitsTotal);

}  // namespace volsum::os2
