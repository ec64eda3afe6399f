/*
 * Tests that run DosServices one register block at a time against a FakeMachine. Each test adds
 * drives, edits their overrides, faults or the machine's info, issues calls, and checks the carry,
 * the registers and the bytes left in its buffers. The services keep a reference to the fake, so a
 * change made between two calls shows in the next answer. Guard bytes behind the buffers catch
 * writes that run too far. The critical-error test also installs a handler, which reports back
 * through file-level variables.
 */
#include "platform/dos/dos_services.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/dos/dos_records.h"
#include "platform/machine/fake_machine.h"

namespace volsum::dos {
namespace {

using machine::testing::FakeMachine;

class DosServicesTest : public ::testing::Test {
 protected:
  // Binding dos to machine relies on machine being declared first: members are built in that order
  // and destroyed in reverse, so the machine outlives the services.
  DosServicesTest() : dos(machine) {}

  // Calls INT 21h with DS:DX on a path or buffer of ours.
  Registers call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                 std::uint16_t dx = 0) {
    // A fresh block for each call, so nothing leaks from an earlier one. DS and ES keep their
    // defaults; tests whose function needs a path or a buffer fill in a Registers themselves.
    Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    dos.int21h(r);
    return r;
  }

  FakeMachine machine;
  DosServices dos;
};

TEST_F(DosServicesTest, AnswersOnlyItsFunctions) {
  machine.addLocal('C', {512, 4, 1000, 10});
  // Several of these sit right beside an answered call (4406h by 4408h, 7302h by 7303h, 71A1h by
  // 71A0h, 5F03h by 5F02h), so matching AH alone would not pass. BX=3 names the existing C:, which
  // keeps a missing drive from being the reason for the refusal.
  for (const int ax : {0x3000, 0x4400, 0x4406, 0x7302, 0x71A1, 0x5F03, 0x0900}) {
    const Registers r = call(static_cast<std::uint16_t>(ax), 3);
    EXPECT_TRUE(r.carry) << std::hex << ax;
    EXPECT_EQ(r.ax, kErrorInvalidFunction) << std::hex << ax;
  }
  // Generic IOCTL only for Get Media ID in categories 48h and 08h.
  const Registers r = call(0x440D, 3, 0x0846);
  // CX=0846h shares the high byte 08h with the answered 0866h and differs only in the low byte, so
  // both bytes have to be checked.
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, kErrorInvalidFunction);
}

TEST_F(DosServicesTest, RemoteAndRemovableChecks) {
  machine.addLocal('C', {512, 4, 1000, 10});
  machine::Drive& n = machine.addLocal('N', {512, 4, 1000, 10});
  n.attach = machine::Attach::Remote;  // remote: AL 1 with the carry set
  machine::Drive& f = machine.addLocal('F', {512, 4, 1000, 10});
  f.attach = machine::Attach::None;  // AX=4409h fails
  f.removable = true;

  Registers r = call(0x4409, 3);  // C:
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.dx & kDeviceRemoteBit, 0);
  r = call(0x4409, 'N' - 'A' + 1);
  EXPECT_FALSE(r.carry);
  // The whole of DX is compared: the remote bit must be set and no other.
  EXPECT_EQ(r.dx, kDeviceRemoteBit);
  // F: exists but has no attachment, so its remote answer is empty and the call fails. Q: was
  // never added and fails with the invalid-drive error instead.
  r = call(0x4409, 'F' - 'A' + 1);
  EXPECT_TRUE(r.carry);
  r = call(0x4409, 'Q' - 'A' + 1);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, kErrorInvalidDrive);

  // N: and the missing Q: both set the carry here; only AL tells them apart, 1 for the remote
  // drive and 15 for no such drive.
  r = call(0x4408, 'N' - 'A' + 1);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(lowByte(r.ax), 1);
  // The missing attachment of F: matters to AX=4409h only; this call looks at the removable flag
  // and gives AL 0 without the carry.
  r = call(0x4408, 'F' - 'A' + 1);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(lowByte(r.ax), 0);
  r = call(0x4408, 'Q' - 'A' + 1);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(lowByte(r.ax), 15);
}

TEST_F(DosServicesTest, FindFirstPutsTheLabelAt1EhOfTheDta) {
  machine.addLocal('C', {512, 4, 1000, 10}).overrides.label = "DATA.OLD";
  machine.addLocal('D', {512, 4, 1000, 10});
  std::array<std::uint8_t, 128> dta;
  // With no zero byte in the buffer beforehand, the string comparison below passes only if the
  // service writes the terminator itself.
  dta.fill(0xCC);
  Registers set;
  // The transfer address set here stays in force for every find-first below; none of them passes
  // it again.
  set.ax = 0x1A00;
  set.ds = dta.data();
  dos.int21h(set);

  char pattern[] = "C:\\*.*";
  Registers r;
  r.ax = 0x4E00;
  r.cx = kAttributeVolumeLabel;
  r.ds = reinterpret_cast<std::uint8_t*>(pattern);
  dos.int21h(r);
  EXPECT_FALSE(r.carry);
  EXPECT_STREQ(reinterpret_cast<const char*>(dta.data() + kDtaNameOffset), "DATA.OLD");
  EXPECT_EQ(dta[kDtaAttributeOffset], kAttributeVolumeLabel);

  pattern[0] = 'D';  // no label
  // AX has to be loaded before each call because the block is reused and a failing call leaves its
  // error code there.
  r.ax = 0x4E00;
  dos.int21h(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, kErrorNoMoreFiles);

  pattern[0] = 'C';  // files are never found
  r.ax = 0x4E00;
  r.cx = 0;
  dos.int21h(r);
  EXPECT_TRUE(r.carry);

  // A missing drive gives "path not found", while D:, which exists without a label, gave "no more
  // files".
  pattern[0] = 'Q';
  r.ax = 0x4E00;
  r.cx = kAttributeVolumeLabel;
  dos.int21h(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, kErrorPathNotFound);
}

TEST_F(DosServicesTest, MediaIdRecordAndCategories) {
  machine::Drive& c = machine.addLocal('C', {512, 4, 1000, 10});
  c.serial = 0x1A2B3C4D;
  c.label = "SYSTEM";
  c.overrides.fsType = "FAT32";
  machine::Drive& d = machine.addLocal('D', {512, 4, 1000, 10});
  d.overrides.mediaForms = machine::MediaForms::OlderOnly;
  d.overrides.fsType = "FAT16";
  machine::Drive& e = machine.addLocal('E', {512, 4, 1000, 10});
  e.overrides.mediaForms = machine::MediaForms::Neither;
  e.overrides.mediaFailCode = 0;

  // Four extra bytes filled with EEh show whether the record is overrun.
  std::array<std::uint8_t, kMediaIdSize + 4> rec;
  rec.fill(0xEE);
  Registers r;
  r.ax = 0x440D;
  r.bx = 3;
  r.cx = kGetMediaId48;
  r.ds = rec.data();
  dos.int21h(r);
  ASSERT_FALSE(r.carry);
  // The layout is a zero word, the serial 1A2B3C4Dh with its low byte first, the label padded with
  // spaces to 11 bytes and the type padded to 8: 2 + 4 + 11 + 8 = 25.
  const std::uint8_t expected[kMediaIdSize] = {0,   0,   0x4D, 0x3C, 0x2B, 0x1A, 'S', 'Y', 'S',
                                               'T', 'E', 'M',  ' ',  ' ',  ' ',  ' ', ' ', 'F',
                                               'A', 'T', '3',  '2',  ' ',  ' ',  ' '};
  EXPECT_EQ(std::memcmp(rec.data(), expected, kMediaIdSize), 0);
  EXPECT_EQ(rec[kMediaIdSize], 0xEE) << "writes past the 25-byte record";

  // D: answers only the older category, so 48h fails with the default AL of 1. BX stays 4 for the
  // second try with 08h, which succeeds.
  r.ax = 0x440D;
  r.bx = 4;
  r.cx = kGetMediaId48;
  dos.int21h(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(lowByte(r.ax), 1);
  r.ax = 0x440D;
  r.cx = kGetMediaId08;
  dos.int21h(r);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data() + kMediaIdFsTypeOffset), 8),
            "FAT16   ");

  r.ax = 0x440D;
  r.bx = 5;
  r.cx = kGetMediaId08;
  dos.int21h(r);
  EXPECT_TRUE(r.carry);
  // E: was given a failure code of 0, so AL looks like success and the carry alone reports the
  // failure.
  EXPECT_EQ(lowByte(r.ax), 0);
}

TEST_F(DosServicesTest, RedirectionListWalk) {
  machine.addLocal('C', {512, 4, 1000, 10});
  machine::Drive& n = machine.addLocal('N', {512, 4, 1000, 10});
  // The override alone puts N: on the list; the drive is still attached as a local one.
  n.overrides.redirect = "\\\\SERVER\\SHARE";
  machine.machineInfo.redirections.push_back({"LPT1", "\\\\SERVER\\PRINTER", kDeviceTypePrinter});
  machine.machineInfo.redirections.push_back({"K:", std::string(200, 'x'), kDeviceTypeDisk});

  // The two buffers lie end to end with one guard byte behind the second, where an uncut
  // 200-character name would land.
  std::array<std::uint8_t, 2 * kRedirectionBufferSize + 1> buffers{};
  buffers.back() = 0xEE;
  std::uint8_t* local = buffers.data();
  std::uint8_t* network = buffers.data() + kRedirectionBufferSize;
  struct Expected {
    const char* local;
    std::string network;
    std::uint8_t type;
  };
  // The drives' own entries come first, then the machine's list in its order. C: has no network
  // name and takes up no index. The 200-character name arrives as 127 characters, followed by its
  // zero.
  const Expected expected[] = {{"N:", "\\\\SERVER\\SHARE", kDeviceTypeDisk},
                               {"LPT1", "\\\\SERVER\\PRINTER", kDeviceTypePrinter},
                               {"K:", std::string(127, 'x'), kDeviceTypeDisk}};
  for (std::uint16_t i = 0; i < 3; ++i) {
    Registers r;
    r.ax = 0x5F02;
    r.bx = i;
    r.ds = local;
    r.es = network;
    dos.int21h(r);
    ASSERT_FALSE(r.carry) << i;
    EXPECT_EQ(lowByte(r.bx), expected[i].type);
    EXPECT_STREQ(reinterpret_cast<const char*>(local), expected[i].local);
    EXPECT_EQ(reinterpret_cast<const char*>(network), expected[i].network);
  }
  EXPECT_EQ(buffers.back(), 0xEE);
  Registers r;
  r.ax = 0x5F02;
  // Index 3 is one past the last entry; this error is how a program walking the list learns to
  // stop.
  r.bx = 3;
  r.ds = local;
  r.es = network;
  dos.int21h(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, kErrorNoMoreFiles);
}

TEST_F(DosServicesTest, ExtendedFreeSpaceRecord) {
  machine.addLocal('C', {512, 8, 5000000, 1234567}).overrides.extendedFree = true;
  machine.addLocal('D', {512, 8, 5000000, 1234567});
  char root[] = "C:\\";
  std::array<std::uint8_t, kExtFreeSize + 1> rec{};
  rec.back() = 0xEE;
  const auto run = [&](char letter, std::uint16_t cx) {
    root[0] = letter;
    Registers r;
    r.ax = 0x7303;
    r.cx = cx;
    r.ds = reinterpret_cast<std::uint8_t*>(root);
    r.es = rec.data();
    dos.int21h(r);
    return r;
  };
  Registers r = run('C', kExtFreeSize);
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(getWord(rec.data()), kExtFreeSize);
  EXPECT_EQ(getDword(rec.data() + 4), 8u);
  EXPECT_EQ(getDword(rec.data() + 8), 512u);
  EXPECT_EQ(getDword(rec.data() + 12), 1234567u);
  EXPECT_EQ(getDword(rec.data() + 16), 5000000u);
  // Total sectors are units times sectors per unit: 5000000 * 8 = 40000000.
  EXPECT_EQ(getDword(rec.data() + 24), 40000000u);
  EXPECT_EQ(rec.back(), 0xEE);

  // A buffer size of 20 is too small for the record and is refused, although C: answers this call.
  // D: has no override and falls back to the machine's flag, so it fails even with the full size.
  EXPECT_TRUE(run('C', 20).carry);
  EXPECT_TRUE(run('D', kExtFreeSize).carry);
  r = run('Q', kExtFreeSize);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, kErrorInvalidDrive);
}

TEST_F(DosServicesTest, FreeSpace16BitAnswers) {
  machine.addLocal('C', {512, 8, 5000000, 1234567});
  machine.addLocal('D', {2048, 1, 300, 0});
  machine.addLocal('E', {512, 4, 1000, 10}).overrides.freeWords =
      std::array<std::uint16_t, 4>{1, 2, 3, 31249};
  machine.addLocal('F', {512, 4, 1000, 10});
  // A numbered fault, unlike "not ready", stands for a drive that exists but whose query fails.
  machine.answers['F'].fault = machine::Fault::numbered(5);
  struct Case {
    char letter;
    std::array<std::uint16_t, 4> axbxcxdx;
  };
  // Words are in the order AX, BX, CX, DX. C: has 1234567 free and 5000000 total units, both
  // capped at 65535; D: fits and passes through unchanged; E: returns its override words as given,
  // not the 4, 10, 512, 1000 its geometry would yield.
  const Case cases[] = {
      {'C', {8, 65535, 512, 65535}}, {'D', {1, 0, 2048, 300}}, {'E', {1, 2, 3, 31249}}};
  for (const Case& c : cases) {
    const Registers r = call(0x3600, 0, 0, static_cast<std::uint16_t>(c.letter - 'A' + 1));
    EXPECT_EQ((std::array<std::uint16_t, 4>{r.ax, r.bx, r.cx, r.dx}), c.axbxcxdx) << c.letter;
  }
  EXPECT_EQ(call(0x3600, 0, 0, 'F' - 'A' + 1).ax, kFreeSpaceInvalidDrive);
  EXPECT_EQ(call(0x3600, 0, 0, 'Q' - 'A' + 1).ax, kFreeSpaceInvalidDrive);
  // Drive number 27 lies beyond Z: (26), so it maps to no letter.
  EXPECT_EQ(call(0x3600, 0, 0, 27).ax, kFreeSpaceInvalidDrive);
}

TEST_F(DosServicesTest, VolumeInformationWithAndWithoutLongNames) {
  machine.addLocal('C', {512, 8, 5000, 1234}).fs = "ext4";
  char root[] = "C:\\";
  std::array<std::uint8_t, 20> name{};
  const auto run = [&] {
    Registers r;
    r.ax = 0x71A0;
    r.cx = 20;
    r.carry = false;
    r.ds = reinterpret_cast<std::uint8_t*>(root);
    r.es = name.data();
    dos.int21h(r);
    return r;
  };
  Registers r = run();  // an older DOS: AL 0, the carry and CX untouched
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.cx, 20);
  EXPECT_EQ(r.ax, kLongNamesUnsupported);

  // The same services object answers differently from here on, since the machine's info is read at
  // call time.
  machine.machineInfo.longNames = true;
  r = run();
  EXPECT_FALSE(r.carry);
  EXPECT_NE(r.cx, 20);
  EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), "ext4");
}

// The handler a program installs: records the call and answers Ignore.
Registers lastCritical;
// InterruptHandler is a plain function pointer and cannot capture, so the handler's count and its
// chosen answer live at file level. A test must set both before relying on them.
int criticalCalls = 0;
std::uint8_t criticalAnswer = kCriticalIgnore;
void recordingHandler(Registers& r) {
  // Copied before the answer goes in, so AL still holds the drive number the services passed. Only
  // AL is replaced afterwards; AH is kept.
  lastCritical = r;
  ++criticalCalls;
  r.ax = makeWord(highByte(r.ax), criticalAnswer);
}

TEST_F(DosServicesTest, NotReadyDriveRaisesTheCriticalError) {
  machine.addLocal('C', {512, 8, 5000, 1234});
  machine::Drive& x = machine.addLocal('X', {512, 8, 5000, 1234});
  // Without this, AX=7303h would be refused for X: before the disk was touched, and no critical
  // error would be raised.
  x.overrides.extendedFree = true;
  machine.answers['X'].fault = machine::Fault::notReady();

  // Without a handler the system's prompt appears (on standard error) and the call fails.
  ::testing::internal::CaptureStderr();
  Registers r = call(0x3600, 0, 0, 'X' - 'A' + 1);
  const std::string prompt = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.ax, kFreeSpaceInvalidDrive);
  EXPECT_NE(prompt.find("Abort, Retry, Fail?"), std::string::npos);
  EXPECT_EQ(dos.promptsShown(), 1);

  // With a handler answering Ignore the call returns its error and nothing is shown.
  dos.setCriticalErrorVector(recordingHandler);
  criticalCalls = 0;
  criticalAnswer = kCriticalIgnore;
  ::testing::internal::CaptureStderr();
  char root[] = "X:\\";
  std::array<std::uint8_t, kExtFreeSize> rec{};
  r = Registers{};
  r.ax = 0x7303;
  r.cx = kExtFreeSize;
  r.ds = reinterpret_cast<std::uint8_t*>(root);
  r.es = rec.data();
  dos.int21h(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, kErrorNotReady);
  // AH=36h has no error code to return, so after Ignore it reports the same AX as for an invalid
  // drive.
  r = call(0x3600, 0, 0, 'X' - 'A' + 1);
  EXPECT_EQ(r.ax, kFreeSpaceInvalidDrive);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dos.promptsShown(), 1);
  // Two INT 21h calls, one INT 24h each: Ignore ends the attempt at once.
  EXPECT_EQ(criticalCalls, 2);
  // INT 24h counts drives from 0, so X: is 23 here, while the calls above passed 24.
  EXPECT_EQ(lowByte(lastCritical.ax), 'X' - 'A');
  EXPECT_EQ(highByte(lastCritical.ax) & 0x80, 0) << "a disk error";
  EXPECT_EQ(lastCritical.di, kCriticalNotReady);

  // The calls that read the disk fail with "not ready" after Ignore.
  machine::Drive& xd = machine.drives['X'];
  // With a label set, find-first would succeed on a ready drive, so the failure below can come
  // only from the drive's state.
  xd.overrides.label = "GONE";
  criticalCalls = 0;
  char pattern[] = "X:\\*.*";
  r = Registers{};
  r.ax = 0x4E00;
  r.cx = kAttributeVolumeLabel;
  r.ds = reinterpret_cast<std::uint8_t*>(pattern);
  dos.int21h(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, kErrorNotReady);
  std::array<std::uint8_t, kMediaIdSize> media{};
  r = Registers{};
  r.ax = 0x440D;
  r.bx = 'X' - 'A' + 1;
  r.cx = kGetMediaId48;
  r.ds = media.data();
  dos.int21h(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, kErrorNotReady);
  EXPECT_EQ(criticalCalls, 2);

  // A handler that keeps answering Retry is asked a bounded number of times.
  criticalCalls = 0;
  criticalAnswer = kCriticalRetry;
  r = call(0x3600, 0, 0, 'X' - 'A' + 1);
  EXPECT_EQ(r.ax, kFreeSpaceInvalidDrive);
  // One free-space call asks the handler four times, then gives up as if it had failed; otherwise
  // a stubborn handler would hang the program.
  EXPECT_EQ(criticalCalls, 4);
  // The variable outlives this test, so the default answer is put back.
  criticalAnswer = kCriticalIgnore;
}

}  // namespace
}  // namespace volsum::dos
