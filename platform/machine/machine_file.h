#pragma once
// Machine files: a TOML description of a whole simulated machine. The format, with every key
// and refusal, is docs/machine-format.md; keep it in step with this reader.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"

namespace volsum::machine {

/// One drive of a machine file: what the queries answer, geometry and faults included.
struct FileDrive {
  Drive drive;
  Geometry geometry;
  Fault allocFault;  ///< the allocation question fails
};

/// A whole machine as a file describes it. drives[i] is letter 'A' + i; A and B stay empty.
struct MachineModel {
  MachineInfo info;
  std::array<std::optional<FileDrive>, 26> drives;
};

/// The result of reading a machine file: a model, or the one refusal line (without a line
/// break), "machine file NAME:LINE: KEY: what is wrong".
struct MachineFileRead {
  std::optional<MachineModel> model;
  std::string refusal;
};

/// The largest machine file read, far above what any machine needs; a larger one is refused
/// before it is read.
inline constexpr std::size_t kMaxMachineFileBytes = std::size_t{16} * 1024 * 1024;

/// Text of a machine file as a refusal quotes it: cleaned of control bytes and cut to at most
/// maxBytes bytes (then "..." follows), so that a huge key gives a short line.
inline constexpr std::size_t kRefusalQuoteBytes = 48;
std::string refusalQuote(std::string_view text, std::size_t maxBytes = kRefusalQuoteBytes);

/// Parses the text of a machine file; name is how refusals name the file.
MachineFileRead parseMachineText(const std::string& text, const std::string& name);

/// Reads and parses the file at path (named by path in refusals).
MachineFileRead readMachineFile(const std::string& path);

}  // namespace volsum::machine
