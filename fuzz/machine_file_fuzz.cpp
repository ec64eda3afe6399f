// The machine-file reader over arbitrary texts: a model that keeps the format's promises, or
// exactly one refusal line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/machine/machine_file.h"
#include "platform/machine/system_text.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto read = volsum::machine::parseMachineText(text, "fuzz.toml");
  if (!read.model) {
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    check(read.refusal.rfind("machine file fuzz.toml", 0) == 0);
    check(read.refusal.find('\n') == std::string::npos);
    return 0;
  }
  for (std::size_t i = 0; i < read.model->drives.size(); ++i) {
    const auto& d = read.model->drives[i];
    if (!d) continue;
    // The index is the drive letter counted from A, so slots 0 and 1 must stay empty and C is 2.
    check(i >= 2);
    for (const std::string* t : {&d->drive.fs, &d->drive.data, &d->drive.label}) {
      check(t->size() <= 254 && !volsum::machine::hasControlCharacter(*t));
    }
    check(d->drive.label.size() <= 11);
    check(d->geometry.unitsFree <= d->geometry.unitsTotal);
    // Widening one factor first keeps the product whole: in 32 bits, 65536 * 65536 would wrap to 0
    // and pass the check below.
    const std::uint64_t unit =
        static_cast<std::uint64_t>(d->geometry.bytesPerSector) * d->geometry.sectorsPerUnit;
    check(unit < (static_cast<std::uint64_t>(1) << 32));
  }
  return 0;
}
