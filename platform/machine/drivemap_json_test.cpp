// drivemap --json's document over a machine file that has a drive for each field's cases, and
// over host volumes whose texts hold control characters and bytes that are no UTF-8. The
// document is read back with the JSON library; sizes are checked against 128-bit products.

#include "platform/machine/drivemap_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/machine/file_machine.h"

namespace volsum::machine {
namespace {

using Json = nlohmann::json;
__extension__ typedef unsigned __int128 Wide;

Json documentOf(const std::string& file) {
  std::string refusal;
  const auto machine = FileMachine::load(file, refusal);
  EXPECT_NE(machine, nullptr) << refusal;
  if (!machine) return {};
  return Json::parse(driveReportJson(machineReport(*machine, "machine file", file)));
}

/// The exact decimal text of a 128-bit product: the reference the document's sizes meet.
std::string decimal(Wide value) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return text;
}

TEST(DriveMapJson, EveryFieldOfEveryKindOfDrive) {
  const std::string file = std::string(VOLSUM_SOURCE_DIR) + "/tests/machines/drivemap-json.toml";
  const Json doc = documentOf(file);
  EXPECT_EQ(doc["source"], "machine file");
  EXPECT_EQ(doc["machine"], file);
  EXPECT_EQ(doc["description"], "Every field of drivemap --json");
  EXPECT_EQ(doc["left_out"], Json::array());
  struct Case {
    const char* letter;
    Json type, label, serial, serialText, networkName, capacity, free, ready, reason, attach;
    bool removable, cd;
    const char* kind;
    bool counted;
  };
  const Json null = nullptr;
  const Case cases[] = {
      {"C", "HPFS", "SYSTEM", 0x1A2B3C4D, "1A2B:3C4D", null, 4096000000u, 1024000000u, true, null,
       "local", false, false, "local", true},
      {"D", "FAT", "STICK", 0x00FF0001, "00FF:0001", null, 122880000u, 2048000u, true, null,
       "local", true, false, "removable", false},
      {"E", "CDFS", "TOOLKIT", 0, "0000:0000", null, 614400000u, 0u, true, null, "local", true,
       true, "cd", false},
      {"F", "HPFS", "GONE", 0, "0000:0000", null, null, null, false, "not ready", "local", false,
       false, "local", false},
      {"G", "HPFS", null, null, null, null, 1024000u, 512000u, true, null, "local", false, false,
       "local", true},
      // The made-up geometry: the listing shows Unknown, and the totals leave it out.
      {"H", "UNKNOWN", "", 0, "0000:0000", null, 0u, 0u, true, null, "local", false, false, "local",
       false},
      {"K", "JFS", "HUGE", 0xFFFFFFFFu, "FFFF:FFFF", null, null, null, true, null, "local", false,
       false, "local", true},
      {"L", "LAN", null, null, null, "\\\\S\u00c9RVER\\B\u00fccher", 6553600000u, 1638400000u, true,
       null, "network", false, false, "network", true},
  };
  ASSERT_EQ(doc["drives"].size(), std::size(cases)) << doc.dump(2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Json& d = doc["drives"][i];
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(d["letter"], c.letter);
    EXPECT_EQ(d["mount_point"], null);
    EXPECT_EQ(d["device"], null);
    EXPECT_EQ(d["type"], c.type);
    EXPECT_EQ(d["label"], c.label);
    EXPECT_EQ(d["serial"], c.serial);
    EXPECT_EQ(d["serial_text"], c.serialText);
    EXPECT_EQ(d["network_name"], c.networkName);
    if (std::string(c.letter) != "K") {
      EXPECT_EQ(d["capacity_bytes"], c.capacity);
      EXPECT_EQ(d["free_bytes"], c.free);
    }
    EXPECT_EQ(d["ready"], c.ready);
    EXPECT_EQ(d["not_ready_reason"], c.reason);
    EXPECT_EQ(d["attach"], c.attach);
    EXPECT_EQ(d["removable"], c.removable);
    EXPECT_EQ(d["cd"], c.cd);
    EXPECT_EQ(d["kind"], c.kind);
    EXPECT_EQ(d["counted"], c.counted);
    EXPECT_EQ(d.size(), 17u) << "a field is missing or new: drivemap(1) describes 17";
  }
}

// 65535 × 65537 × (2^32 - 1) bytes: about 18.4 EB, far beyond 2^53. Written as a JSON integer
// with every digit, it reads back as the same 64-bit unsigned number.
TEST(DriveMapJson, AnEighteenExabyteDriveIsExact) {
  const std::string file = std::string(VOLSUM_SOURCE_DIR) + "/tests/machines/drivemap-json.toml";
  std::string refusal;
  const auto machine = FileMachine::load(file, refusal);
  ASSERT_NE(machine, nullptr) << refusal;
  const std::string text = driveReportJson(machineReport(*machine, "machine file", file));
  const Wide unit = Wide{65535} * 65537;
  const std::string capacity = decimal(unit * 4294967295u);
  const std::string free = decimal(unit * 4294967294u);
  EXPECT_EQ(capacity, "18446744065119617025");
  EXPECT_NE(text.find("\"capacity_bytes\": " + capacity + ","), std::string::npos) << text;
  EXPECT_NE(text.find("\"free_bytes\": " + free + ","), std::string::npos) << text;
  const Json doc = Json::parse(text);
  const Json& k = doc["drives"][6];
  ASSERT_TRUE(k["capacity_bytes"].is_number_unsigned());
  EXPECT_EQ(decimal(k["capacity_bytes"].get<std::uint64_t>()), capacity);
  EXPECT_EQ(decimal(k["free_bytes"].get<std::uint64_t>()), free);
}

// Texts from the host: a label and a mount point with escape sequences, line breaks and bytes
// that are no UTF-8. In the document they are valid UTF-8 and the control characters are \u
// escapes (or gone, where the model cleaned them), never raw.
TEST(DriveMapJson, OutsideTextIsValidUtf8WithControlCharactersEscaped) {
  struct Case {
    std::string target, source, label;
    std::string wantMountPoint, wantDevice, wantLabel;
  };
  const Case cases[] = {
      {"/media/a\x1b[2Jb", "/dev/sdz1", "EVIL\x1b]0;x\x07", "/media/a\x1b[2Jb", "/dev/sdz1",
       "EVIL?]0;x?"},
      {"/media/\xff\xfe\ncut", "/dev/sd\xc3(1", "\xc3\xa9t\xe9",
       "/media/\xEF\xBF\xBD\xEF\xBF\xBD\ncut", "/dev/sd\xEF\xBF\xBD(1", "\xC3\xA9t?"},
  };
  for (const Case& c : cases) {
    HostVolume disk;
    disk.mount.target = c.target;
    disk.mount.source = c.source;
    disk.mount.fstype = "vfat";
    disk.mount.major = 8;
    disk.mount.minor = 241;
    disk.letter = 'E';
    VolumeAnswer answer;
    answer.size = VolumeSize{4096, 1000, 250};
    answer.superblock = Superblock{"vfat", "FAT32", c.label, "1A2B-3C4D"};
    DriveReport report;
    report.source = "host";
    report.drives.push_back(
        {describeVolume(disk, "/nonexistent-sysfs", answer), c.target, c.source});
    report.leftOut.push_back({c.target, c.source, "FUSEFAT", "no device behind it"});
    const std::string text = driveReportJson(report);
    SCOPED_TRACE(text);
    for (const char ch : text) {
      EXPECT_TRUE(ch == '\n' || (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F));
    }
    EXPECT_EQ(text.find("\\u001b[2J") == std::string::npos,
              c.target.find('\x1b') == std::string::npos);
    const Json doc = Json::parse(text);  // throws on invalid UTF-8
    const Json& d = doc["drives"][0];
    EXPECT_EQ(d["mount_point"], c.wantMountPoint);
    EXPECT_EQ(d["device"], c.wantDevice);
    EXPECT_EQ(d["label"], c.wantLabel);
    EXPECT_EQ(doc["left_out"][0]["mount_point"], c.wantMountPoint);
    EXPECT_EQ(doc["left_out"][0]["device"], c.wantDevice);
    // Every text of the document is valid UTF-8: the strict writer takes it again.
    EXPECT_NO_THROW((void)doc.dump());
  }
}

}  // namespace
}  // namespace volsum::machine
