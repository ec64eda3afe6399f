#pragma once
// Machine files: a TOML description of a whole simulated machine. The format, with every key
// and refusal, is docs/machine-format.md; keep it in step with this reader.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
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

/// Which version of a file is at a path: a rewrite in place changes its size or times, a
/// replacement (a rename over it) its inode.
struct FileStamp {
  bool exists = false;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file at path (exists false when there is none).
FileStamp fileStampOf(const std::string& path);

/// The result of reading a machine file: a model, or the one refusal line (without a line
/// break), "machine file NAME:LINE: KEY: what is wrong".
struct MachineFileRead {
  std::optional<MachineModel> model;
  std::string refusal;
  /// The version the model or the refusal comes from; exists false when none was read whole
  /// (the file could not be opened, or it kept changing).
  FileStamp stamp;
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

/// How readMachineFile copes with a file that is written while it is read. A read counts only
/// when the file's stamp is the same before and after it and it gave the whole size; a file
/// changed less than `settle` ago is looked at again once that time has passed (an empty one,
/// as every rewrite in place begins, after `emptySettle`: the truncation may wait for the old
/// contents to be written out before the first new byte comes); a refused text is read again
/// and refused only when it reads the same twice. A file still changing after `reads` reads is
/// refused as changing.
struct MachineFileReading {
  int reads = 5;
  std::chrono::milliseconds settle{50};
  std::chrono::milliseconds emptySettle{500};
  // Seams for the tests, which change the file at these moments; empty: nothing, the system's
  // wall clock (nanoseconds since 1970), sleeping.
  std::function<void(int read)> beforeRead;  ///< before the file is opened for read `read`
  std::function<void(int read)> afterRead;   ///< after its bytes are in, before the check
  std::function<std::int64_t()> nowNs;
  std::function<void(std::chrono::nanoseconds)> pause;
};

/// Reads and parses the file at path (named by path in refusals).
MachineFileRead readMachineFile(const std::string& path, const MachineFileReading& how = {});

}  // namespace volsum::machine
