#pragma once
// The DOS program's survey state and start-up check. The probes themselves are members of
// DiskSurvey (surveyDrives, probeDriveIdentity, probeRemovable, probeFreeSpace).

#include <cstdint>

#include "platform/dos/registers.h"

/// 1 when the host's long-file-name interface answered at start-up, else 0.
extern std::uint16_t longNameApi;
/// The root path "X:\" of the free-space probe, reused for every drive.
extern char rootPath[4];
/// The one register block of the DOS calls.
extern volsum::dos::Registers dosRegisters;

/// Asks INT 21h AX=71A0h about C:\ once and sets longNameApi: 1 only when the carry is clear
/// and CX no longer holds the buffer size 20.
void detectLongNameApi();

/// The INT 24h handler the survey installs: answers every critical error with Ignore.
void ignoreCriticalError(volsum::dos::Registers& r);
