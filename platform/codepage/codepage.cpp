#include "platform/codepage/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace volsum::codepage {
namespace {

// One conversion descriptor each way, opened on first use and kept for the process's life
// (the programs are single-threaded). (iconv_t)-1 when the C library cannot convert.
iconv_t descriptor(const char* to, const char* from) { return iconv_open(to, from); }

iconv_t utf8ToCodePage() {
  static const iconv_t cd = descriptor("IBM850", "UTF-8");
  return cd;
}
iconv_t codePageToUtf8() {
  static const iconv_t cd = descriptor("UTF-8", "IBM850");
  return cd;
}
bool usable(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

/// Length of the UTF-8 sequence that starts with lead (1 for a byte that starts none).
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0xC2) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 1;
}

/// Converts one character's bytes; false when iconv refuses them.
bool convertOne(iconv_t cd, std::string_view in, std::string& out) {
  char buffer[8];
  char* source = const_cast<char*>(in.data());
  std::size_t sourceLeft = in.size();
  char* target = buffer;
  std::size_t targetLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for each character
  if (iconv(cd, &source, &sourceLeft, &target, &targetLeft) == static_cast<std::size_t>(-1) ||
      sourceLeft != 0) {
    return false;
  }
  out.append(buffer, static_cast<std::size_t>(target - buffer));
  return true;
}

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string fromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = sequenceLength(lead);
    bool whole = length > 1 && i + length <= utf8.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    }
    // A broken sequence is one '?' for its lead byte; the next byte is read on its own.
    if (!whole) length = 1;
    // The descriptor is opened only here: loading the converter costs more than a whole
    // listing of ASCII names.
    if (!whole || !usable(utf8ToCodePage()) ||
        !convertOne(utf8ToCodePage(), utf8.substr(i, length), out)) {
      out += '?';
    }
    i += length;
  }
  return out;
}

std::string toUtf8(std::string_view cp850) {
  std::string out;
  out.reserve(cp850.size());
  for (const char c : cp850) {
    const auto byte = static_cast<unsigned char>(c);
    if (isControl(byte)) {
      out += '?';
    } else if (byte < 0x80) {
      out += c;
    } else if (!usable(codePageToUtf8()) ||
               !convertOne(codePageToUtf8(), std::string_view(&c, 1), out)) {
      out += '?';
    }
  }
  return out;
}

std::string toAscii(std::string_view cp850) {
  std::string out(cp850);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || isControl(byte)) c = '?';
  }
  return out;
}

}  // namespace volsum::codepage
