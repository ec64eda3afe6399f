#pragma once
// The text exposition format a metrics server answers with: one sample a line,
// `name{label="value",...} value [timestamp]`, "# HELP" and "# TYPE" lines, other comments.
// Read by our own parser: it takes the figures exactly, never through a floating-point number.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

/// One sample as read: views into the text it was read from, which must outlive it.
struct MetricSample {
  std::string_view name;
  std::string_view labels;  ///< what stands between the braces, as written ("" for none)
  MetricValue value;
  std::size_t line = 0;  ///< 1-based line of the text
  /// The value of a label, its escapes undone; "" when the sample has none of that name.
  std::string label(std::string_view labelName) const;
  /// The value of a label as written (escapes left in); false when the sample has none of
  /// that name.
  bool rawLabel(std::string_view labelName, std::string_view& raw) const;
};

/// Walks a sample's labels as parseMetricsText checked them (MetricSample::labels): calls
/// visit(name, value as written) for each, in order, until it returns true.
template <typename Visit>
void forEachLabel(std::string_view labels, Visit visit) {
  const auto isLabelChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  std::size_t i = 0;
  const std::size_t n = labels.size();
  while (i < n) {
    while (i < n && !isLabelChar(labels[i])) ++i;  // blanks and commas
    if (i >= n) break;
    const std::size_t nameStart = i;
    while (i < n && isLabelChar(labels[i])) ++i;
    const std::string_view name = labels.substr(nameStart, i - nameStart);
    while (i < n && labels[i] != '"') ++i;
    const std::size_t valueStart = ++i;
    while (i < n && labels[i] != '"') i += labels[i] == '\\' ? std::size_t{2} : std::size_t{1};
    if (visit(name, labels.substr(valueStart, i - valueStart))) return;
    ++i;
  }
}

/// A label value as written (between its quotes), its escapes (\\, \" and \n) undone.
std::string unescapeLabelValue(std::string_view raw);

struct MetricsParse {
  std::vector<MetricSample> samples;  ///< in text order (only those kept, see parseMetricsText)
  std::size_t errorLine = 0;          ///< 0: the text was read; else the line of the fault
  std::string error;                  ///< what is wrong there, short and fixed ("" when read)
};

/// Reads exposition text in one pass. Every line is checked; only samples whose name starts
/// with keepPrefix are kept, as views into text. The first fault stops the reading
/// (errorLine, error): a malformed line, an escape other than \\, \" and \n, a label value
/// that is not UTF-8, a NUL byte outside label values, HELP texts and comments, a second TYPE
/// or HELP line for one name, a TYPE line after the name's samples, an unknown type, or a last
/// line without its line feed (a cut answer). Accepted as the format allows: no blank between
/// the labels and the value, a HELP or TYPE line that stops after the name (which gives the
/// name neither), type names in any case (gauge_histogram and gaugehistogram too).
MetricsParse parseMetricsText(std::string_view text, std::string_view keepPrefix = {});
/// The same, keeping only the samples whose name is one of keepNames.
MetricsParse parseMetricsText(std::string_view text,
                              const std::vector<std::string_view>& keepNames);

/// Reads exposition text as it arrives, line by line, as parseMetricsText reads it whole,
/// keeping the samples whose name is one of keepNames (which must outlive the stream).
class MetricsStream {
 public:
  /// largestText: the most the text can grow to (room for its samples is taken at once).
  MetricsStream(const std::vector<std::string_view>& keepNames, std::size_t largestText);
  ~MetricsStream();
  MetricsStream(const MetricsStream&) = delete;
  MetricsStream& operator=(const MetricsStream&) = delete;
  /// The text so far: the same bytes in the same place as before, and more. Its whole lines
  /// not read before are read; the samples are views into it.
  void feed(std::string_view text);
  /// The whole text (as fed, and perhaps more): what parseMetricsText would give for it.
  MetricsParse finish(std::string_view text);

 private:
  struct Lines;
  std::unique_ptr<Lines> lines_;
};

/// Reads exposition text given in parts as they come, each part cut anywhere (within a line,
/// a label value, an escape, a UTF-8 sequence), as parseMetricsText reads it whole, without
/// holding it: only the start of a line no part has ended yet is kept. Each sample whose name
/// is one of keepNames (which must outlive the reader) is shown to kept as it is read, with
/// the place of its name among keepNames; its views hold during that call alone. A fault
/// found later refuses the whole text all the same (finish says so).
class MetricsPartReader {
 public:
  using Kept = std::function<void(std::size_t which, const MetricSample& sample)>;
  MetricsPartReader(const std::vector<std::string_view>& keepNames, Kept kept);
  ~MetricsPartReader();
  MetricsPartReader(const MetricsPartReader&) = delete;
  MetricsPartReader& operator=(const MetricsPartReader&) = delete;
  /// The next part of the text.
  void feed(std::string_view part);
  /// True once a fault is found: nothing more is read.
  bool stopped() const;
  /// The text has ended: errorLine and error as parseMetricsText gives them for the whole
  /// (its samples went to kept, none is listed).
  MetricsParse finish();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

/// A value as written in the format (the text between the name and labels and the timestamp):
/// nullopt when it is not a number in the format's spelling; otherwise the value, exact or not.
std::optional<MetricValue> parseMetricValue(std::string_view text);

}  // namespace volsum::machine
