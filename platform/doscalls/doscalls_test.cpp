/*
 * Runs the 32-bit and 16-bit calls against a temporary copy of a machine file and compares answers
 * byte by byte, including the bytes that must stay untouched. The copy is made and named in
 * VOLSUM_MACHINE before the first call reads the model. Pop-up state, beep sink, open handles and
 * the machine file are shared by the whole process, so tests restore what they change or measure
 * against a starting count. Expected drive facts, such as C: with HPFS and E: not ready, come from
 * that machine file.
 */
#include "platform/doscalls/doscalls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/doscalls/doscalls16.h"
#include "platform/doscalls/drive_queries.h"

namespace {

namespace v16 = volsum::doscalls::v16;

/// The machine file, copied so that one test can change it under the running process.
const std::string& machinePath() {
  // The static initialiser runs once, so all callers get the same copy.
  static const std::string path = [] {
    char name[] = "/tmp/volsum-doscalls-XXXXXX";
    // mkstemp replaces the X's in name and creates the file; the descriptor is not needed, because
    // the copy below reopens the file by name.
    const int fd = mkstemp(name);
    close(fd);
    std::ifstream in(VOLSUM_SOURCE_DIR "/tests/machines/doscalls.toml");
    std::ofstream(name) << in.rdbuf();
    // The 1 overrides a value already in the environment, so the tests do not depend on the user's
    // own setting.
    setenv("VOLSUM_MACHINE", name, 1);
    return std::string(name);
  }();
  return path;
}
// Evaluated with the other namespace variables, which puts the copy and the environment variable
// in place before a test body makes its first call.
const bool machineReady = !machinePath().empty();

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  return Bytes(b, b + n);
}

// Lets an expected answer be written as a list of fields in layout order.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }  // with its NUL
// Low byte first, built by shifts so that the expectation does not depend on the host's byte
// order.
Bytes word(unsigned v) {
  return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
}
Bytes dword(unsigned long v) {
  return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

// Pop-up state belongs to the process, so it is switched off before each test; otherwise a drive
// that is not ready could print prompts in an unrelated test.
class DosCalls : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machineReady);
    DosError(FERR_DISABLEHARDERR | FERR_DISABLEEXCEPTION);
  }
};

TEST_F(DosCalls, AttachAnswerLayoutByteByByte) {
  std::array<unsigned char, 64> buffer;
  // 0xEE marks bytes the call has not written.
  buffer.fill(0xEE);
  ULONG length = 64;
  ASSERT_EQ(DosQueryFSAttach("C:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2*>(buffer.data()),
                             &length),
            NO_ERROR);
  // szFSDName at cbName + 9 = 11, rgFSAData at cbName + cbFSDName + 10 = 16.
  const Bytes want =
      concat({word(3), word(2), word(4), word(0), text("C:"), text("HPFS"), text("")});
  // 8 + 3 + 5 + 1 = 17: the four words, "C:", "HPFS" and an empty attach string, each with its
  // NUL.
  EXPECT_EQ(length, want.size());
  EXPECT_EQ(bytesOf(buffer.data(), want.size()), want);
  // The first byte past the answer must be untouched, although the buffer was offered as 64 bytes.
  EXPECT_EQ(buffer[want.size()], 0xEE);

  buffer.fill(0xEE);
  length = 64;
  // The lower-case letter is accepted and comes back as "F:".
  ASSERT_EQ(DosQueryFSAttach("f:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2*>(buffer.data()),
                             &length),
            NO_ERROR);
  // The third length, 16, counts the share name without its NUL.
  const Bytes remote = concat(
      {word(4), word(2), word(3), word(16), text("F:"), text("LAN"), text("\\\\SERVER1\\PUBLIC")});
  EXPECT_EQ(bytesOf(buffer.data(), remote.size()), remote);
  // rgFSAData lies at cbName + cbFSDName + 10, here 15.
  EXPECT_STREQ(reinterpret_cast<char*>(buffer.data()) + 2 + 3 + 10, "\\\\SERVER1\\PUBLIC");

  length = 64;
  ASSERT_EQ(DosQueryFSAttach("I:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2*>(buffer.data()),
                             &length),
            NO_ERROR);
  // The type is a word stored low byte first, so its first byte is enough for a small value.
  EXPECT_EQ(buffer[0], FSAT_CHARDEV);
}

TEST_F(DosCalls, AttachHonoursTheBufferLength) {
  std::array<unsigned char, 64> buffer;
  buffer.fill(0xEE);
  ULONG length = 16;  // needs 17
  EXPECT_EQ(DosQueryFSAttach("C:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2*>(buffer.data()),
                             &length),
            ERROR_BUFFER_OVERFLOW);
  // A refused call changes neither the length nor the buffer.
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(buffer[0], 0xEE);
  // Exactly the needed size must be accepted.
  length = 17;
  EXPECT_EQ(DosQueryFSAttach("C:", 0, FSAIL_QUERYNAME, reinterpret_cast<FSQBUFFER2*>(buffer.data()),
                             &length),
            NO_ERROR);
}

TEST_F(DosCalls, AttachErrors) {
  std::array<unsigned char, 64> buffer{};
  auto* q = reinterpret_cast<FSQBUFFER2*>(buffer.data());
  ULONG length = 64;
  struct Case {
    const char* name;
    ULONG level;
    APIRET rc;
  };
  // A name must be just a letter and a colon, so "C:\" is refused like an absent drive. The last
  // case uses a good drive to show that the level alone causes the error.
  for (const Case& c : {Case{"Q:", FSAIL_QUERYNAME, ERROR_INVALID_DRIVE},
                        Case{"A:", FSAIL_QUERYNAME, ERROR_INVALID_DRIVE},
                        Case{"G:", FSAIL_QUERYNAME, ERROR_INVALID_DRIVE},  // attach = "none"
                        Case{"C:\\", FSAIL_QUERYNAME, ERROR_INVALID_DRIVE},
                        Case{"", FSAIL_QUERYNAME, ERROR_INVALID_DRIVE},
                        Case{"C:", FSAIL_DRVNUMBER, ERROR_INVALID_LEVEL}}) {
    length = 64;
    EXPECT_EQ(DosQueryFSAttach(c.name, 0, c.level, q, &length), c.rc) << c.name;
    // The buffer began as zeros, and a successful answer for a local drive would have put 3 here.
    EXPECT_EQ(buffer[0], 0) << c.name;
  }
  EXPECT_EQ(DosQueryFSAttach(nullptr, 0, FSAIL_QUERYNAME, q, &length), ERROR_INVALID_DRIVE);
}

TEST_F(DosCalls, AllocationLayoutAndLength) {
  std::array<unsigned char, 20> buffer;
  buffer.fill(0xEE);
  // One byte short of the 18 bytes of fields.
  EXPECT_EQ(DosQueryFSInfo(3, FSIL_ALLOC, buffer.data(), 17), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(buffer[0], 0xEE);
  ASSERT_EQ(DosQueryFSInfo(3, FSIL_ALLOC, buffer.data(), 20), NO_ERROR);
  // In field order: file system 0, 4 sectors a unit, 65524 units, 1000 free, 512 bytes a sector.
  const Bytes want = concat({dword(0), dword(4), dword(65524), dword(1000), word(512)});
  EXPECT_EQ(bytesOf(buffer.data(), 18), want);
  EXPECT_EQ(buffer[18], 0xEE);  // padding untouched
  FSALLOCATE a{};
  ASSERT_EQ(DosQueryFSInfo(0, FSIL_ALLOC, &a, sizeof a), NO_ERROR);  // 0: the current drive, C:
  EXPECT_EQ(a.cUnit, 65524u);
  ASSERT_EQ(DosQueryFSInfo(7, FSIL_ALLOC, &a, sizeof a), NO_ERROR);  // G: answers without attach
  EXPECT_EQ(a.cUnitAvail, 5u);
  // A:, B:, Q: and a number past Z:.
  for (ULONG drive : {1u, 2u, 17u, 27u}) {
    EXPECT_EQ(DosQueryFSInfo(drive, FSIL_ALLOC, &a, sizeof a), ERROR_INVALID_DRIVE) << drive;
  }
  EXPECT_EQ(DosQueryFSInfo(3, 3, &a, sizeof a), ERROR_INVALID_LEVEL);
}

TEST_F(DosCalls, VolumeSerialLayoutAndLength) {
  std::array<unsigned char, 20> buffer;
  buffer.fill(0xEE);
  // One byte short of the required 17.
  EXPECT_EQ(DosQueryFSInfo(3, FSIL_VOLSER, buffer.data(), 16), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(buffer[0], 0xEE);
  ASSERT_EQ(DosQueryFSInfo(3, FSIL_VOLSER, buffer.data(), 20), NO_ERROR);
  // 4 bytes of serial, 1 of length, 7 for "SYSTEM" with its NUL and 5 zeros make 17: the label
  // field is filled up to its 12 bytes.
  const Bytes want = concat({dword(0x1A2B3C4D), {6}, text("SYSTEM"), Bytes(5, 0)});
  EXPECT_EQ(bytesOf(buffer.data(), 17), want);
  EXPECT_EQ(buffer[17], 0xEE);
  FSINFO info{};
  // D: has neither serial nor label, which is a successful answer of zero and an empty string.
  ASSERT_EQ(DosQueryFSInfo(4, FSIL_VOLSER, &info, sizeof info), NO_ERROR);
  EXPECT_EQ(info.ulVSN, 0u);
  EXPECT_EQ(info.vol.cch, 0);
  EXPECT_STREQ(info.vol.szVolLabel, "");
}

TEST_F(DosCalls, RemovableMediaQuery) {
  struct Case {
    unsigned char unit;
    APIRET rc;
    BYTE answer;
  };
  // Units count from 0 = A:, so these are C:, D:, F:, Q: and E:. The answer starts at 9, which is
  // neither fixed (1) nor removable (0), so a 9 afterwards proves that a failure wrote nothing.
  for (const Case& c : {Case{2, NO_ERROR, 1}, Case{3, NO_ERROR, 0}, Case{5, ERROR_NOT_SUPPORTED, 9},
                        Case{16, ERROR_INVALID_DRIVE, 9}, Case{4, ERROR_NOT_READY, 9}}) {
    unsigned char packet[2] = {0, c.unit};
    BYTE answer = 9;
    ULONG parmLength = 2;
    ULONG dataLength = 1;
    EXPECT_EQ(DosDevIOCtl(0xFFFFFFFFu, IOCTL_DISK, DSK_BLOCKREMOVABLE, packet, 2, &parmLength,
                          &answer, 1, &dataLength),
              c.rc)
        << int(c.unit);
    EXPECT_EQ(answer, c.answer) << int(c.unit);
  }
  unsigned char packet[2] = {0, 2};
  BYTE answer = 9;
  ULONG parm = 2;
  ULONG data = 1;
  // ~0u is the "no handle" value, so the unit in the packet names C:.
  EXPECT_EQ(DosDevIOCtl(~0u, 9, DSK_BLOCKREMOVABLE, packet, 2, &parm, &answer, 1, &data),
            ERROR_INVALID_CATEGORY);
  EXPECT_EQ(DosDevIOCtl(~0u, IOCTL_DISK, 0x21, packet, 2, &parm, &answer, 1, &data),
            ERROR_INVALID_FUNCTION);
  // A short parameter packet is an invalid parameter, but a short data buffer, checked next, is an
  // overflow.
  EXPECT_EQ(DosDevIOCtl(~0u, IOCTL_DISK, DSK_BLOCKREMOVABLE, packet, 1, &parm, &answer, 1, &data),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosDevIOCtl(~0u, IOCTL_DISK, DSK_BLOCKREMOVABLE, packet, 2, &parm, &answer, 0, &data),
            ERROR_BUFFER_OVERFLOW);
  // No drive is open in this test, so 5 is an unknown handle and the valid unit byte does not
  // help.
  EXPECT_EQ(DosDevIOCtl(5, IOCTL_DISK, DSK_BLOCKREMOVABLE, packet, 2, &parm, &answer, 1, &data),
            ERROR_INVALID_HANDLE);
  // Larger incoming lengths are accepted and replaced by the bytes really used.
  parm = 7;
  data = 7;
  ASSERT_EQ(DosDevIOCtl(~0u, IOCTL_DISK, DSK_BLOCKREMOVABLE, packet, 2, &parm, &answer, 1, &data),
            NO_ERROR);
  EXPECT_EQ(parm, 2u);
  EXPECT_EQ(data, 1u);
}

TEST_F(DosCalls, HardErrorsPromptOnlyWhilePopUpsAreOn) {
  FSALLOCATE a{};
  // The count runs for the whole process, so the test compares differences.
  const unsigned before = volsum::doscalls::hardErrorPromptCount();
  testing::internal::CaptureStderr();
  // Drive 5 is E:. The result code is the same with pop-ups off or on; what changes is the prompt.
  EXPECT_EQ(DosQueryFSInfo(5, FSIL_ALLOC, &a, sizeof a), ERROR_NOT_READY);  // pop-ups off
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(volsum::doscalls::hardErrorPromptCount(), before);

  ASSERT_EQ(DosError(FERR_ENABLEHARDERR), NO_ERROR);
  EXPECT_TRUE(volsum::doscalls::hardErrorPopupsEnabled());
  testing::internal::CaptureStderr();
  EXPECT_EQ(DosQueryFSInfo(5, FSIL_ALLOC, &a, sizeof a), ERROR_NOT_READY);
  // The second query prompts again, hence before + 2 below.
  EXPECT_EQ(DosQueryFSInfo(5, FSIL_VOLSER, &a, sizeof a), ERROR_NOT_READY);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(volsum::doscalls::hardErrorPromptCount(), before + 2);
  EXPECT_NE(err.find("hard-error prompt: SYS0021: the drive E: is not ready"), std::string::npos)
      << err;
  // Other errors are no hard errors.
  testing::internal::CaptureStderr();
  EXPECT_EQ(DosQueryFSInfo(17, FSIL_ALLOC, &a, sizeof a), ERROR_INVALID_DRIVE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // 4 sets a bit outside the two known ones; the call is refused and the current setting survives.
  EXPECT_EQ(DosError(4), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(volsum::doscalls::hardErrorPopupsEnabled());
  EXPECT_EQ(DosError(FERR_DISABLEHARDERR | FERR_DISABLEEXCEPTION), NO_ERROR);
  EXPECT_FALSE(volsum::doscalls::hardErrorPopupsEnabled());
}

TEST_F(DosCalls, TheAttachQueryOfCRereadsAChangedMachineFile) {
  std::array<unsigned char, 64> buffer{};
  ULONG length = 64;
  auto* q = reinterpret_cast<FSQBUFFER2*>(buffer.data());
  ASSERT_EQ(DosQueryFSAttach("C:", 0, FSAIL_QUERYNAME, q, &length), NO_ERROR);  // model read
  // The original text is kept in memory so that the file can be put back at the end.
  std::ifstream in(machinePath());
  std::stringstream original;
  original << in.rdbuf();
  std::ofstream(machinePath(), std::ios::app) << "\n[drive.K]\nfs = \"JFS\"\n";
  length = 64;
  // The new drive stays unknown, because a query for K: does not refresh the model.
  EXPECT_EQ(DosQueryFSAttach("K:", 0, FSAIL_QUERYNAME, q, &length), ERROR_INVALID_DRIVE);
  length = 64;
  // Querying C: rereads the file, after which K: is found.
  ASSERT_EQ(DosQueryFSAttach("C:", 0, FSAIL_QUERYNAME, q, &length), NO_ERROR);
  length = 64;
  EXPECT_EQ(DosQueryFSAttach("K:", 0, FSAIL_QUERYNAME, q, &length), NO_ERROR);
  // szFSDName is at cbName + 9 = 11.
  EXPECT_STREQ(reinterpret_cast<char*>(buffer.data()) + 11, "JFS");
  // Later tests share this file. Restoring it is not enough: the query of C: below also makes the
  // loaded model forget K:.
  std::ofstream(machinePath(), std::ios::trunc) << original.str();
  length = 64;
  ASSERT_EQ(DosQueryFSAttach("C:", 0, FSAIL_QUERYNAME, q, &length), NO_ERROR);
  length = 64;
  EXPECT_EQ(DosQueryFSAttach("K:", 0, FSAIL_QUERYNAME, q, &length), ERROR_INVALID_DRIVE);
}

// The sink is a plain function pointer and cannot capture, so the tones are recorded in a variable
// of the namespace.
std::vector<std::pair<ULONG, ULONG>> beeps;
void recordBeep(ULONG hz, ULONG ms) { beeps.emplace_back(hz, ms); }

TEST_F(DosCalls, BeepGoesToTheInstalledSink) {
  volsum::doscalls::setBeepSink(recordBeep);
  beeps.clear();
  EXPECT_EQ(DosBeep(100, 100), NO_ERROR);
  // The 16-bit call forwards to the 32-bit one and so reaches the same sink.
  EXPECT_EQ(v16::DosBeep(440, 20), 0);
  // One below and one above the allowed 37 to 32767; neither may show up in the recorded tones.
  EXPECT_EQ(DosBeep(36, 100), ERROR_INVALID_FREQUENCY);
  EXPECT_EQ(DosBeep(32768, 100), ERROR_INVALID_FREQUENCY);
  // The default sink returns before the comparison, so a mismatch cannot leave the recorder
  // installed.
  volsum::doscalls::setBeepSink(nullptr);
  const std::vector<std::pair<ULONG, ULONG>> want = {{100, 100}, {440, 20}};
  EXPECT_EQ(beeps, want);
}

// The 16-bit calls.

constexpr USHORT kDriveOpenMode = OPEN_FLAGS_DASD | OPEN_FLAGS_WRITE_THROUGH |
                                  OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_NO_CACHE |
                                  OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY;
// Pins the combined mode word, so a changed flag constant fails at compile time.
static_assert(kDriveOpenMode == 0xF0C0);

USHORT openDrive(const char* name, v16::HFILE& handle) {
  // DosOpen takes a writable string, hence the copy; names longer than 7 characters would be cut.
  char device[8];
  std::snprintf(device, sizeof device, "%s", name);
  USHORT action = 0;
  return v16::DosOpen(device, &handle, &action, 0, 0x0027, OPEN_ACTION_OPEN_IF_EXISTS,
                      kDriveOpenMode, 0);
}

TEST_F(DosCalls, Attach16LayoutByteByByte) {
  std::array<unsigned char, 64> buffer;
  buffer.fill(0xEE);
  USHORT length = 64;
  char name[] = "C:";
  ASSERT_EQ(v16::DosQFSAttach(name, 0, 1, buffer.data(), &length, 0), 0);
  // szFSDName at cbName + 7 = 9, rgFSAData at cbName + cbFSDName + 10 = 16.
  const Bytes want =
      concat({word(3), word(2), text("C:"), word(4), text("HPFS"), word(0), text("")});
  // The total is 17 as in the 32-bit layout; only the places of the length words differ.
  EXPECT_EQ(length, want.size());
  EXPECT_EQ(bytesOf(buffer.data(), want.size()), want);
  EXPECT_EQ(buffer[want.size()], 0xEE);
  // One byte too few.
  length = static_cast<USHORT>(want.size() - 1);
  EXPECT_EQ(v16::DosQFSAttach(name, 0, 1, buffer.data(), &length, 0), ERROR_BUFFER_OVERFLOW);
  length = 64;
  // The reserved argument must be 0, even when everything else is valid.
  EXPECT_EQ(v16::DosQFSAttach(name, 0, 1, buffer.data(), &length, 1), ERROR_INVALID_PARAMETER);
}

TEST_F(DosCalls, Info16LayoutAndLengths) {
  std::array<unsigned char, 18> buffer;
  buffer.fill(0xEE);
  ASSERT_EQ(v16::DosQFSInfo(3, 2, buffer.data(), 18), 0);
  // The serial's low word comes first; the label text starts at byte 5.
  const Bytes want = concat({word(0x3C4D), word(0x1A2B), {6}, text("SYSTEM"), Bytes(5, 0)});
  EXPECT_EQ(bytesOf(buffer.data(), 17), want);
  v16::FSINFO info{};
  // The packed structure has 18 bytes, of which the call fills 17.
  ASSERT_EQ(v16::DosQFSInfo(3, 2, reinterpret_cast<PBYTE>(&info), sizeof info), 0);
  EXPECT_EQ(info.fdateCreation, 0x3C4D);
  EXPECT_EQ(info.ftimeCreation, 0x1A2B);
  buffer.fill(0xEE);
  EXPECT_EQ(v16::DosQFSInfo(3, 1, buffer.data(), 17), ERROR_BUFFER_OVERFLOW);
  // 18 bytes suffice here, although the 32-bit structure takes 20 with its padding.
  ASSERT_EQ(v16::DosQFSInfo(3, 1, buffer.data(), 18), 0);
  EXPECT_EQ(bytesOf(buffer.data(), 18),
            concat({dword(0), dword(4), dword(65524), dword(1000), word(512)}));
  EXPECT_EQ(v16::DosQFSInfo(1, 1, buffer.data(), 18), ERROR_INVALID_DRIVE);
}

TEST_F(DosCalls, OpenedDrivesAreQueriedAndClosedWithoutLeaks) {
  const std::size_t before = volsum::doscalls::openDriveHandles();
  v16::HFILE c = 0;
  v16::HFILE d = 0;
  ASSERT_EQ(openDrive("C:", c), 0);
  ASSERT_EQ(openDrive("D:", d), 0);
  EXPECT_NE(c, d);
  EXPECT_EQ(volsum::doscalls::openDriveHandles(), before + 2);
  // Unit 0 would mean A:, which does not exist here; the right answers below show that the handle
  // chooses the drive.
  unsigned char packet[2] = {0, 0};
  BYTE answer = 9;
  EXPECT_EQ(v16::DosDevIOCtl(&answer, packet, DSK_BLOCKREMOVABLE, IOCTL_DISK, c), 0);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(v16::DosDevIOCtl(&answer, packet, DSK_BLOCKREMOVABLE, IOCTL_DISK, d), 0);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(v16::DosClose(c), 0);
  EXPECT_EQ(v16::DosClose(d), 0);
  // A closed handle is no longer known, so closing it twice or querying it is an error.
  EXPECT_EQ(v16::DosClose(d), ERROR_INVALID_HANDLE);
  EXPECT_EQ(v16::DosDevIOCtl(&answer, packet, DSK_BLOCKREMOVABLE, IOCTL_DISK, d),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(volsum::doscalls::openDriveHandles(), before);
}

TEST_F(DosCalls, OpenFailuresLeaveNoHandle) {
  const std::size_t before = volsum::doscalls::openDriveHandles();
  // 77 is a marker: it must still be there after all the failed opens.
  v16::HFILE h = 77;
  EXPECT_EQ(openDrive("H:", h), ERROR_PATH_NOT_FOUND);  // open_error = 3
  EXPECT_EQ(openDrive("E:", h), ERROR_NOT_READY);
  EXPECT_EQ(openDrive("F:", h), ERROR_NOT_SUPPORTED);  // remote
  EXPECT_EQ(openDrive("Q:", h), ERROR_INVALID_DRIVE);
  // This is not a device name at all, so it fails earlier, and with another code, than the missing
  // drive Q:.
  EXPECT_EQ(openDrive("C:\\x", h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(h, 77);
  USHORT action = 0;
  char c[] = "C:";
  EXPECT_EQ(v16::DosOpen(c, &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0, 0),
            ERROR_ACCESS_DENIED);  // not a device open
  // The mode is right this time; the open action is not the one accepted.
  EXPECT_EQ(v16::DosOpen(c, &h, &action, 0, 0, 0x0012, kDriveOpenMode, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(volsum::doscalls::openDriveHandles(), before);

  std::vector<v16::HFILE> handles;
  // Opens C: until the call refuses; the same drive may be opened repeatedly, each time using up a
  // handle.
  for (;;) {
    v16::HFILE next = 0;
    const USHORT rc = openDrive("C:", next);
    if (rc != 0) {
      EXPECT_EQ(rc, ERROR_TOO_MANY_OPEN_FILES);
      break;
    }
    handles.push_back(next);
    // Stops the loop should the limit never take effect.
    ASSERT_LT(handles.size(), 100u);
  }
  // Reaching the full limit of 20 also requires that earlier tests closed their handles.
  EXPECT_EQ(handles.size(), 20u);
  for (v16::HFILE handle : handles) EXPECT_EQ(v16::DosClose(handle), 0);
  EXPECT_EQ(volsum::doscalls::openDriveHandles(), before);
}

// The machine model's faults in the control program's result codes: a machine file's number
// is answered as it stands.
TEST(FaultResults, EachFaultItsCode) {
  using volsum::machine::Fault;
  // A default fault means success, and numbers pass through unchanged: 31 stays 31, and 3 equals
  // the path-not-found code.
  const std::pair<Fault, APIRET> cases[] = {{Fault{}, NO_ERROR},
                                            {Fault::noDrive(), ERROR_INVALID_DRIVE},
                                            {Fault::notReady(), ERROR_NOT_READY},
                                            {Fault::numbered(31), 31},
                                            {Fault::numbered(3), ERROR_PATH_NOT_FOUND}};
  for (const auto& [fault, code] : cases) EXPECT_EQ(volsum::doscalls::resultOf(fault), code);
}

}  // namespace
