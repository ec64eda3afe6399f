// The host's mount rules over arbitrary mount tables: the mountinfo reader over random
// mountinfo text (escapes and control bytes in every field), then the letters and the cleaned
// texts.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/scratch_file.h"
#include "platform/machine/host_volumes.h"
#include "platform/machine/system_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool validUtf8WithoutControls(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // The leading bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte such as 0x80 matches no case, gets 0 and is refused.
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
    if (len == 0 || i + len > s.size()) return false;
    // The mask keeps the payload bits of the leading byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    std::uint32_t cp = len == 1 ? c : c & (0x7Fu >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) return false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    // C1 controls pass the byte test above because they are encoded in two bytes: 0xC2 0x85 gives
    // (2 << 6) | 5 = 0x85.
    if (cp >= 0x80 && cp <= 0x9F) return false;
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = volsum::fuzzing::writeScratchFile(
      "volsum-fuzz-mountinfo", std::string_view(reinterpret_cast<const char*>(data), size));
  if (path.empty()) return 0;

  const auto mounts = volsum::machine::readMountTable(path);
  const auto volumes = volsum::machine::assignLetters(mounts);
  std::set<char> letters;
  for (const auto& v : volumes) {
    // Volumes without a letter skip the text checks too.
    if (v.letter == 0) continue;
    check(v.letter >= 'C' && v.letter <= 'Z');
    // insert reports false for a letter already in the set, so two volumes sharing one abort the
    // run.
    check(letters.insert(v.letter).second);
    if (v.mount.target == "/") check(v.letter == 'C');
    for (const std::string* t : {&v.mount.target, &v.mount.source, &v.mount.fstype}) {
      const std::string clean = volsum::machine::cleanSystemText(*t);
      check(validUtf8WithoutControls(clean));
      // The limit of 38 counts bytes, not characters.
      check(volsum::machine::cutText(clean, 38).size() <= 38);
    }
  }
  return 0;
}
