#pragma once
// drivemap --json: a machine's drives and the mounts left out of the letters, as one JSON
// document for scripts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/drivemap.h"
#include "platform/machine/host_machine.h"
#include "platform/machine/machine.h"

namespace volsum::machine {

/// One drive of a report: the model's volume and, where known, its mount point and source in
/// the system's own spelling (UTF-8 as given, not cleaned): they take the place of the model's
/// code-page texts.
struct ReportDrive {
  HostDrive volume;
  std::optional<std::string> mountPoint;
  std::optional<std::string> device;
};

/// What one drivemap --json document describes.
struct DriveReport {
  std::string source;       ///< "host", "machine file", "metrics"
  std::string machine;      ///< the machine file's path, the metrics server; "" for the host
  std::string description;  ///< the machine's description (code-page text)
  std::vector<ReportDrive> drives;    ///< lettered ones in letter order, then those beyond Z:
  std::vector<LeftOutMount> leftOut;  ///< in the system's own spelling
};

/// The report of this host: its volumes and the mounts of `mounts` left out.
DriveReport hostReport(const HostMachine& machine, const std::vector<MountEntry>& mounts);
/// The report of a remote machine's volumes and mounts left out (a metrics source): mount
/// points as the answer gives them.
DriveReport volumesReport(const std::vector<HostDrive>& volumes,
                          const std::vector<LeftOutMount>& leftOut, const std::string& name);
/// The report of any machine, asked through the model letter by letter (a machine file): no
/// mount points, no mounts left out.
DriveReport machineReport(Machine& machine, const std::string& source, const std::string& name);

/// A drive's capacity and free bytes as the listing derives them from its geometry (a drive
/// that reports the made-up UNKNOWN geometry has 0 and 0), or nullopt when it is not ready.
struct DriveBytes {
  std::uint64_t capacity = 0;
  std::uint64_t free = 0;
};
std::optional<DriveBytes> driveBytes(const Drive& drive, const AllocationAnswer& answer);
/// True for a CD drive: its file system is CDFS, or its sectors hold 2048 bytes.
bool isCdDrive(const Drive& drive, const AllocationAnswer& answer);
/// True for a drive the totals count: ready, capacity not 0, neither removable nor a CD.
bool isCounted(const Drive& drive, const AllocationAnswer& answer);

/// The JSON document, indented by two, ending in a line break. Sizes are exact integers;
/// texts are UTF-8: the model's code-page texts converted, the host's own spelling (mount points,
/// the sources of mounts left out) with invalid bytes replaced by U+FFFD and control characters
/// written as \u escapes.
std::string driveReportJson(const DriveReport& report);

}  // namespace volsum::machine
