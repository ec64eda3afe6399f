#pragma once
// The text exposition format a metrics server answers with: one sample a line,
// `name{label="value",...} value [timestamp]`, "# HELP" and "# TYPE" lines, other comments.
// Read by our own parser: it takes the figures exactly, never through a floating-point number.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace volsum::machine {

/// A sample's value as far as a byte count can use it: exact is set for a non-negative whole
/// number of at most 2^53 (the largest a double holds exactly from every integer below it),
/// written in any of the format's spellings (1.5e+3, 1500, 0.15e4); nullopt for anything
/// else (negative, NaN, ±Inf, a fraction, beyond 2^53).
struct MetricValue {
  std::optional<std::uint64_t> exact;
};

/// The largest whole number a value is taken exactly up to.
inline constexpr std::uint64_t kMaxExactMetric = std::uint64_t{1} << 53;

struct MetricSample {
  std::string name;
  std::vector<std::pair<std::string, std::string>> labels;  ///< unescaped, in their order
  MetricValue value;
  std::size_t line = 0;  ///< 1-based line of the text
  /// The value of a label; "" when the sample has none of that name.
  std::string label(std::string_view labelName) const;
};

struct MetricsParse {
  std::vector<MetricSample> samples;  ///< in text order (only those kept, see parseMetricsText)
  std::size_t errorLine = 0;          ///< 0: the text was read; else the line of the fault
  std::string error;                  ///< what is wrong there, short and fixed ("" when read)
};

/// Reads exposition text. Every line is checked; only samples whose name starts with
/// keepPrefix are kept. The first fault stops the reading (errorLine, error): a malformed
/// line, an escape other than \\, \" and \n, text that is not UTF-8, a NUL byte, a second
/// TYPE or HELP line for one name, or a last line without its line feed (a cut answer).
MetricsParse parseMetricsText(std::string_view text, std::string_view keepPrefix = {});

/// A value as written in the format (the text between the name and labels and the timestamp):
/// nullopt when it is not a number in the format's spelling; otherwise the value, exact or not.
std::optional<MetricValue> parseMetricValue(std::string_view text);

}  // namespace volsum::machine
