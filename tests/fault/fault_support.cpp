/*
 * Walks text one UTF-8 sequence at a time, so the hazard search and the expected '?' rendering
 * share one decoder and one control test. A length of 0 marks a stray byte, which both loops treat
 * as one byte wide. The other functions read a process's figures from /proc and split text into
 * lines.
 */
#include "tests/fault/fault_support.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace volsum::testing {
namespace {

/// Length of the valid UTF-8 sequence at text[i], 0 when the bytes there are not one.
std::size_t utf8Length(const std::string& text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    cp = b & 0x1Fu;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    cp = b & 0x0Fu;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    cp = b & 0x07u;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  // Least code point that needs n bytes, indexed by n, so overlong forms fail: C0 AF decodes to
  // 0x2F, below 0x80, and gives 0.
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

/// The code point of a valid sequence.
std::uint32_t codePoint(const std::string& text, std::size_t i, std::size_t n) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (n == 1) return b;
  // Keeps the lead byte's payload bits: n = 2 gives 0xFF >> 3 = 0x1F. The caller must pass an n
  // that utf8Length accepted.
  std::uint32_t cp = b & (0xFFu >> (n + 1));
  for (std::size_t k = 1; k < n; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
  return cp;
}

bool isControl(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string terminalHazard(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8Length(text, i);
    if (n == 0) return visible(text.substr(i, 1)) + " (not UTF-8) at " + std::to_string(i);
    const std::uint32_t cp = codePoint(text, i, n);
    if (cp != '\n' && isControl(cp)) {
      return visible(text.substr(i, n)) + " (control) at " + std::to_string(i);
    }
    i += n;
  }
  return "";
}

std::string shownAs(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t n = utf8Length(raw, i);
    if (n == 0) {
      out.push_back('?');
      ++i;
      continue;
    }
    // One '?' per control, not per byte: C2 9B gives one, the stray bytes FF FE give two. Unlike
    // in terminalHazard, the line break counts here.
    if (isControl(codePoint(raw, i, n))) {
      out.push_back('?');
    } else {
      out.append(raw, i, n);
    }
    i += n;
  }
  return out;
}

Footprint footprintOf(pid_t pid) {
  Footprint f;
  const std::string id = std::to_string(pid);
  const std::string proc = "/proc/" + id;
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) f.rssKiB = std::atol(line.c_str() + 6);
  }
  // With an error code, a missing directory yields no entries instead of throwing, so descriptors
  // stays 0.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", error)) {
    (void)entry;
    ++f.descriptors;
  }
  std::ifstream children(proc + "/task/" + id + "/children");
  for (long child = 0; children >> child;) ++f.children;
  return f;
}

// A final line break adds no empty line: "a\n" and "a" both give one line, and empty text gives
// none.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace volsum::testing
