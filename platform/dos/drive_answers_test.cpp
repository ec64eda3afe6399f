#include "platform/dos/drive_answers.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "platform/machine/host_machine.h"
#include "platform/machine/machine_file.h"

namespace volsum::dos {
namespace {

using machine::MachineFileRead;
using machine::parseMachineText;

constexpr auto kByIndex = [](const auto& info) { return std::to_string(info.index); };

// A machine file's drive answers as the format says: the [drive.X.dos] keys where given, else
// what the drive's own keys and [machine] imply.
struct DefaultsCase {
  const char* drive;  ///< body of [drive.D] (and its dos table)
  const char* machine;
  DriveAnswers expected;
};

class DosDefaults : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(DosDefaults, ResolveAsTheFormatSays) {
  const std::string text =
      std::string("[machine]\n") + GetParam().machine + "\n[drive.D]\n" + GetParam().drive;
  const MachineFileRead read = parseMachineText(text, "t.toml");
  ASSERT_TRUE(read.model) << read.refusal;
  const DriveAnswers got = answersOf(read.model->drives['D' - 'A']->drive, read.model->info);
  const DriveAnswers& want = GetParam().expected;
  EXPECT_EQ(got.remote, want.remote);
  EXPECT_EQ(got.removableAl, want.removableAl);
  EXPECT_EQ(got.removableCarry, want.removableCarry);
  EXPECT_EQ(got.label, want.label);
  EXPECT_EQ(got.mediaId, want.mediaId);
  EXPECT_EQ(got.mediaIdAl, want.mediaIdAl);
  EXPECT_EQ(got.fsType, want.fsType);
  EXPECT_EQ(got.redirect, want.redirect);
  // The redirection list's own shortcut gives the same network name.
  EXPECT_EQ(redirectOf(read.model->drives['D' - 'A']->drive), want.redirect);
  EXPECT_EQ(got.extendedFree, want.extendedFree);
  EXPECT_EQ(got.free16, want.free16);
}

DriveAnswers view(std::optional<bool> remote, std::uint8_t al, bool carry, std::string label,
                  MediaId media, std::string fsType, std::string redirect, bool extended,
                  std::optional<std::array<std::uint16_t, 4>> free16 = std::nullopt,
                  std::uint8_t mediaAl = 1) {
  DriveAnswers v;
  v.remote = remote;
  v.removableAl = al;
  v.removableCarry = carry;
  v.label = std::move(label);
  v.mediaId = media;
  v.mediaIdAl = mediaAl;
  v.fsType = std::move(fsType);
  v.redirect = std::move(redirect);
  v.extendedFree = extended;
  v.free16 = free16;
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    MachineFormat, DosDefaults,
    ::testing::Values(
        // A local fixed disk: everything from the drive's own keys.
        DefaultsCase{"fs = \"HPFS\"\nlabel = \"SYSTEM\"\n", "",
                     view(false, 1, false, "SYSTEM", MediaId::Category48, "HPFS", "", false)},
        // A label longer than eight characters gets its dot; removable gives AL 0.
        DefaultsCase{"fs = \"FAT\"\nlabel = \"DATADISK123\"\nremovable = true\n",
                     "dos_extended_free = true",
                     view(false, 0, false, "DATADISK.123", MediaId::Category48, "FAT", "", true)},
        // A remote drive: DX bit 12, AL 1 with carry, no media id, its data as redirection.
        DefaultsCase{"attach = \"remote\"\nfs = \"LAN\"\ndata = \"\\\\\\\\S\\\\P\"\n", "",
                     view(true, 1, true, "", MediaId::None, "LAN", "\\\\S\\P", false)},
        // attach = "none": AX=4409h fails unless remote is given; fs_type cut at 8.
        DefaultsCase{"attach = \"none\"\nfs = \"VERYLONGNAME\"\n", "",
                     view(std::nullopt, 1, false, "", MediaId::None, "VERYLONG", "", false)},
        // Every key given.
        DefaultsCase{"attach = \"remote\"\ndata = \"x\"\nsectors_per_unit = 70000\n"
                     "[drive.D.dos]\nremote = false\nremovable_al = 7\nlabel = \"\"\n"
                     "media_id = \"08\"\nmedia_id_al = 5\nfs_type = \"NET\"\nredirect = \"\"\n"
                     "extended_free = true\nfree16 = [64, 2, 512, 4]\n",
                     "",
                     view(false, 7, false, "", MediaId::Category08Only, "NET", "", true,
                          std::array<std::uint16_t, 4>{64, 2, 512, 4}, 5)},
        DefaultsCase{"attach = \"none\"\n[drive.D.dos]\nremote = true\n", "",
                     view(true, 1, false, "", MediaId::None, "", "", false)}),
    kByIndex);

// A host volume has no overrides: a network volume answers as a remote drive, its mount source
// the network name (a longer label's dot and the rest follow as for a machine file's drive).
TEST(HostDriveAnswers, ANetworkVolumeAnswersAsARemoteDrive) {
  machine::MachineInfo info;
  info.extendedFree = true;
  machine::HostVolume share;
  share.mount.target = "/mnt/share";
  share.mount.source = "srv:/x";
  share.mount.fstype = "nfs";
  share.mount.network = true;
  share.kind = machine::VolumeKind::Network;
  share.letter = 'S';
  const DriveAnswers remote =
      answersOf(machine::describeVolume(share, "/nonexistent-sysfs", std::nullopt).drive, info);
  EXPECT_EQ(remote.redirect, "srv:/x");
  EXPECT_EQ(remote.remote, true);
  EXPECT_EQ(remote.removableAl, 1);
  EXPECT_TRUE(remote.removableCarry);
  EXPECT_EQ(remote.mediaId, MediaId::None);
  EXPECT_TRUE(remote.extendedFree);  // the machine's
}

}  // namespace
}  // namespace volsum::dos
