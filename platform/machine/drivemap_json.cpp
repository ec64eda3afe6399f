/*
 * Builds a drive report from a host, a list of volumes or any machine, and writes it as one JSON
 * document. The three report builders copy drives and left-out mounts into a DriveReport;
 * driveReportJson then walks it and hands each drive to driveJson, which gets its derived fields
 * from driveBytes, isCdDrive and isCounted. Model text is converted from the code page to UTF-8,
 * while the host's own text goes in unconverted. Nothing is kept between calls.
 */
#include "platform/machine/drivemap_json.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/codepage/codepage.h"

namespace volsum::machine {
namespace {

// Fields in the order drivemap(1) describes them.
using Json = nlohmann::ordered_json;

/// A model text (code page 850, no control character) as UTF-8.
Json modelText(const std::string& text) { return codepage::toUtf8(text); }

/// A model text, or null when empty.
Json modelTextOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : modelText(text);
}

/// The system's own text, or the model's when the system's is not known; null when empty.
Json hostTextOrNull(const std::optional<std::string>& host, const std::string& model) {
  // A known but empty host text gives null and does not fall back to the model; only nullopt does.
  if (host) return host->empty() ? Json(nullptr) : Json(*host);
  return modelTextOrNull(model);
}

std::string attachName(Attach attach) {
  switch (attach) {
    case Attach::Local:
      return "local";
    case Attach::Remote:
      return "network";
    case Attach::CharDev:
      return "character device";
    case Attach::PseudoDev:
      return "pseudo device";
    case Attach::None:
      break;
  }
  return "none";
}

/// Why a drive does not answer the allocation question; null when it does.
Json notReadyReason(const HostDrive& volume) {
  const Fault& fault = volume.allocation.fault;
  switch (fault.kind) {
    case FaultKind::None:
      return nullptr;
    case FaultKind::NoDrive:
      return "no drive";
    case FaultKind::NotReady:
      return "not ready";
    case FaultKind::Numbered:
      return "error " + std::to_string(fault.number);
  }
  return "not ready";
}

Json driveJson(const ReportDrive& entry) {
  const HostDrive& volume = entry.volume;
  const Drive& d = volume.drive;
  const AllocationAnswer& answer = volume.allocation;
  const bool remote = d.attach == Attach::Remote;
  const bool cd = isCdDrive(d, answer);
  Json j = Json::object();
  j["letter"] = d.letter != 0 ? Json(std::string(1, d.letter)) : Json(nullptr);
  j["mount_point"] = hostTextOrNull(entry.mountPoint, d.mountPoint);
  j["device"] = hostTextOrNull(entry.device, d.source);
  j["type"] = modelText(d.fs);
  // A remote drive or one with a label fault gets null for label and serial, which a reader can
  // tell from a known but empty label, written as "".
  const bool labelKnown = !remote && !d.labelFault;
  j["label"] = labelKnown ? modelText(d.label) : Json(nullptr);
  j["serial"] = labelKnown ? Json(d.serial) : Json(nullptr);
  if (labelKnown) {
    char serial[16];
    // The two 16-bit halves, zero-padded: 0x0001ABCD gives "0001:ABCD".
    std::snprintf(serial, sizeof serial, "%04X:%04X", d.serial >> 16, d.serial & 0xFFFFu);
    j["serial_text"] = serial;
  } else {
    j["serial_text"] = nullptr;
  }
  j["network_name"] = remote ? modelText(d.data) : Json(nullptr);
  const std::optional<DriveBytes> bytes = driveBytes(d, answer);
  j["capacity_bytes"] = bytes ? Json(bytes->capacity) : Json(nullptr);
  j["free_bytes"] = bytes ? Json(bytes->free) : Json(nullptr);
  j["ready"] = !answer.fault;
  j["not_ready_reason"] = notReadyReason(volume);
  j["attach"] = attachName(d.attach);
  j["removable"] = d.removable;
  j["cd"] = cd;
  // The first match wins: a remote drive with 2048-byte sectors is "cd" here, though its attach
  // field still says "network".
  j["kind"] = cd ? "cd" : d.removable ? "removable" : remote ? "network" : "local";
  // isCounted does not look at the letter, so volumes beyond Z:, whose letter is 0, are ruled out
  // here.
  j["counted"] = d.letter != 0 && isCounted(d, answer);
  return j;
}

}  // namespace

std::optional<DriveBytes> driveBytes(const Drive& drive, const AllocationAnswer& answer) {
  if (answer.fault) return std::nullopt;
  const Geometry& g = answer.geometry;
  // The listing shows such a drive's sizes as unknown: its geometry is made up.
  if (drive.fs == "UNKNOWN" && g.unitsTotal == 65524 && g.sectorsPerUnit == 1) {
    // Not nullopt, which stands for a drive that answered with a fault.
    return DriveBytes{};
  }
  // Bytes per unit stay below 2^32 and units below 2^32: the products fit 64 bits.
  const std::uint64_t unit = std::uint64_t{g.bytesPerSector} * g.sectorsPerUnit;
  // For example, 512-byte sectors, 8 to a unit, make units of 4096 bytes; 1000000 such units give
  // a capacity of 4096000000.
  return DriveBytes{unit * g.unitsTotal, unit * g.unitsFree};
}

// Matches any file-system name that begins with CDFS, or else a 2048-byte sector. The fault is
// tested first because the geometry counts only in an answer without one.
bool isCdDrive(const Drive& drive, const AllocationAnswer& answer) {
  return drive.fs.compare(0, 4, "CDFS") == 0 ||
         (!answer.fault && answer.geometry.bytesPerSector == 2048);
}

// Needs a fault-free answer and a capacity other than zero. Attachment is not tested, so a network
// drive can be counted too.
bool isCounted(const Drive& drive, const AllocationAnswer& answer) {
  const std::optional<DriveBytes> bytes = driveBytes(drive, answer);
  return bytes && bytes->capacity != 0 && !drive.removable && !isCdDrive(drive, answer);
}

DriveReport hostReport(const HostMachine& machine, const std::vector<MountEntry>& mounts) {
  DriveReport report;
  report.source = "host";
  report.description = machine.info().description;
  for (const HostDrive& volume : machine.volumes()) {
    ReportDrive entry{volume, volume.path, std::nullopt};
    for (const MountEntry& m : mounts) {
      // There is no early exit, so when several mounts share the volume's key the last one in the
      // table names the device. Without a match the device stays unset and driveJson falls back to
      // the model's source.
      if (volumeKey(m) == volume.key) entry.device = m.source;
    }
    report.drives.push_back(std::move(entry));
  }
  report.leftOut = leftOutMounts(mounts);
  return report;
}

DriveReport volumesReport(const std::vector<HostDrive>& volumes,
                          const std::vector<LeftOutMount>& leftOut, const std::string& name) {
  DriveReport report;
  report.source = "metrics";
  report.machine = name;
  for (const HostDrive& volume : volumes) {
    // No device is given here, so the document shows the model's source for it.
    report.drives.push_back({volume, volume.path, std::nullopt});
  }
  report.leftOut = leftOut;
  return report;
}

// Asks for each letter from C to Z and skips those without a drive. Mount point and device stay
// unset, so driveJson takes them from the model, and the list of left-out mounts stays empty.
DriveReport machineReport(Machine& machine, const std::string& source, const std::string& name) {
  DriveReport report;
  report.source = source;
  report.machine = name;
  report.description = machine.info().description;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const Drive* d = machine.drive(letter);
    if (d == nullptr) continue;
    ReportDrive entry;
    entry.volume.drive = *d;
    // The copy is given the letter it was asked by, so the document agrees with the lookup
    // whatever the model's drive holds.
    entry.volume.drive.letter = letter;
    entry.volume.kind = d->attach == Attach::Remote ? VolumeKind::Network : VolumeKind::Local;
    entry.volume.allocation = machine.allocation(letter);
    report.drives.push_back(std::move(entry));
  }
  return report;
}

std::string driveReportJson(const DriveReport& report) {
  Json doc = Json::object();
  doc["source"] = report.source;
  doc["machine"] = report.machine.empty() ? Json(nullptr) : Json(report.machine);
  doc["description"] = modelTextOrNull(report.description);
  // Made an array from the start, so a report without drives gives [] and not null.
  Json drives = Json::array();
  for (const ReportDrive& entry : report.drives) drives.push_back(driveJson(entry));
  doc["drives"] = std::move(drives);
  Json left = Json::array();
  for (const LeftOutMount& m : report.leftOut) {
    // The library turns a list made up of pairs that each start with a string into an object, so
    // this appends one object per mount.
    left.push_back({{"mount_point", m.mountPoint},
                    {"device", m.source.empty() ? Json(nullptr) : Json(m.source)},
                    {"type", m.type},
                    {"reason", m.reason}});
  }
  doc["left_out"] = std::move(left);
  // Outside text may hold any bytes: those that are no UTF-8 become U+FFFD, and the writer
  // escapes every control character.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace volsum::machine
