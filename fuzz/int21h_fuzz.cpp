// The INT 21h entry with random registers and memory, over a machine with every kind of drive
// (local, remote, CD, not ready, redirected, no drive) and a critical-error handler whose answers
// come from the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_services.h"
#include "platform/machine/file_machine.h"

namespace {

constexpr char kMachine[] = R"(
[machine]
dos_long_names = true
dos_extended_free = true
[drive.C]
fs = "HPFS"
label = "SYSTEM"
serial = 0x1A2B3C4D
sectors_per_unit = 4
units_total = 65524
units_free = 1000
[drive.D]
fs = "FAT"
label = "DATAOLDLBL"
removable = true
sectors_per_unit = 70000
units_total = 100
units_free = 5
[drive.D.dos]
free16 = [1, 2, 512, 31249]
media_id = "08"
[drive.E]
fs = "CDFS"
label = "TOOLKIT"
bytes_per_sector = 2048
sectors_per_unit = 1
units_total = 300000
[drive.E.dos]
remote = true
media_id = "none"
[drive.F]
fs = "HPFS"
alloc_error = 21
[drive.L]
attach = "remote"
fs = "LAN"
data = "\\\\SERVER1\\PUBLIC"
sectors_per_unit = 64
units_total = 200000
units_free = 50000
[drive.N]
attach = "none"
[[dos_redirection]]
local = "LPT1"
network = "\\\\PRINTER\\Q"
type = 3
)";

volsum::machine::Machine& machine() {
  static std::unique_ptr<volsum::machine::FileMachine> m = [] {
    char path[] = "/tmp/volsum-fuzz-int21h.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, kMachine, sizeof kMachine - 1) < 0) std::abort();
    close(fd);
    std::string refusal;
    auto loaded = volsum::machine::FileMachine::load(path, refusal);
    unlink(path);
    if (!loaded) {
      std::fprintf(stderr, "%s\n", refusal.c_str());
      std::abort();
    }
    return loaded;
  }();
  return *m;
}

const std::uint8_t* answers = nullptr;
std::size_t answersLeft = 0;
int retries = 0;

// Answers from the input; Retry at most a few times in a row, as a user would.
void handler(volsum::dos::Registers& r) {
  std::uint8_t al = 0;
  if (answersLeft > 0) {
    al = static_cast<std::uint8_t>(*answers++ % 4);
    --answersLeft;
  }
  if (al == 1 && ++retries > 3) al = 0;
  r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00u) | al);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Program memory: one 64 KiB segment and a margin, so that every record addressed from it
  // lies inside; the margin stays zero, which ends every text.
  static std::vector<std::uint8_t> memory(65536 + 512);
  if (size < 14) return 0;
  std::fill(memory.begin(), memory.end(), 0);
  volsum::dos::DosServices dos(machine());
  std::size_t pos = 0;
  auto word = [&] {
    const auto w = static_cast<std::uint16_t>(data[pos] | (data[pos + 1] << 8));
    pos += 2;
    return w;
  };
  const std::uint8_t flags = data[pos++];
  if (flags & 1) dos.setCriticalErrorVector(handler);
  std::size_t calls = (data[pos++] % 8) + 1;
  while (calls-- > 0 && pos + 12 <= size) {
    volsum::dos::Registers r;
    r.ax = word();
    r.bx = word();
    r.cx = word();
    r.dx = word();
    r.si = word();
    r.di = word();
    // Steer toward the functions the stand-in answers.
    static const std::uint16_t kFunctions[] = {0x1A00, 0x4E00, 0x3600, 0x4408, 0x4409,
                                               0x440D, 0x5F02, 0x7303, 0x71A0};
    if (flags & 2) r.ax = static_cast<std::uint16_t>(kFunctions[r.ax % 9] | (r.ax & 0xFF));
    if (flags & 4) r.bx &= 0x1F;
    if (flags & 8) r.cx = (r.cx & 1) ? 0x4866 : 0x0866;
    r.ds = memory.data();
    r.es = (flags & 16) ? nullptr : memory.data();
    // Whatever the rest of the input holds is the memory's first bytes (paths, patterns).
    const std::size_t fill = std::min<std::size_t>(size - pos, 256);
    std::memcpy(memory.data() + r.dx, data + pos, std::min<std::size_t>(fill, 65536 - r.dx));
    answers = data + pos;
    answersLeft = size - pos;
    retries = 0;
    dos.int21h(r);
  }
  return 0;
}
