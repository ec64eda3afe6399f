#include "platform/machine/metrics_text.h"

#include <set>

#include "platform/codepage/clean_text.h"

namespace volsum::machine {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameStart(char c) { return isLetter(c) || c == '_' || c == ':'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
bool isLabelStart(char c) { return isLetter(c) || c == '_'; }
bool isLabelChar(char c) { return isLabelStart(c) || isDigit(c); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

/// True when text is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = codepage::utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

/// A fault found while reading one line.
struct Fault {
  const char* what;
};

/// Reads one line (without its line feed) left to right.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  bool atEnd() const { return pos_ >= line_.size(); }
  char peek() const { return atEnd() ? '\0' : line_[pos_]; }
  void skipBlanks() {
    while (!atEnd() && isBlank(line_[pos_])) ++pos_;
  }
  /// Skips at least one blank; false when there is none.
  bool needBlanks() {
    if (atEnd() || !isBlank(line_[pos_])) return false;
    skipBlanks();
    return true;
  }
  std::string_view metricName() {
    const std::size_t start = pos_;
    if (atEnd() || !isNameStart(line_[pos_])) throw Fault{"expected a metric name"};
    while (!atEnd() && isNameChar(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }
  std::string_view labelName() {
    const std::size_t start = pos_;
    if (atEnd() || !isLabelStart(line_[pos_])) throw Fault{"expected a label name"};
    while (!atEnd() && isLabelChar(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }
  /// A quoted label value, its escapes undone; the opening quote is next.
  std::string labelValue() {
    if (peek() != '"') throw Fault{"expected '\"' to open a label value"};
    ++pos_;
    std::string value;
    for (;;) {
      if (atEnd()) throw Fault{"label value not closed"};
      const char c = line_[pos_++];
      if (c == '"') break;
      if (c == '\\') {
        if (atEnd()) throw Fault{"label value not closed"};
        const char e = line_[pos_++];
        if (e == '\\') {
          value += '\\';
        } else if (e == '"') {
          value += '"';
        } else if (e == 'n') {
          value += '\n';
        } else {
          throw Fault{"unknown escape in a label value (only \\\\, \\\" and \\n)"};
        }
        continue;
      }
      value += c;
    }
    if (!isUtf8(value)) throw Fault{"label value not UTF-8"};
    return value;
  }
  /// The text up to the next blank or the end of the line.
  std::string_view word() {
    const std::size_t start = pos_;
    while (!atEnd() && !isBlank(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }
  /// The rest of the line.
  std::string_view rest() {
    const std::string_view r = line_.substr(pos_);
    pos_ = line_.size();
    return r;
  }
  void expect(char c, const char* what) {
    if (peek() != c) throw Fault{what};
    ++pos_;
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

/// A HELP text's escapes (\\ and \n) are checked; the text itself is not kept.
void checkHelpText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != 'n')) {
      throw Fault{"unknown escape in a HELP text (only \\\\ and \\n)"};
    }
    ++i;
  }
}

/// A timestamp: an integer number of milliseconds, possibly negative.
bool isTimestamp(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 19) return false;
  for (const char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

struct Reader {
  std::string_view keepPrefix;
  MetricsParse result;
  std::set<std::string, std::less<>> typed;
  std::set<std::string, std::less<>> helped;
  std::set<std::string, std::less<>> sampled;

  void comment(LineReader& in) {
    in.expect('#', "expected '#'");
    in.skipBlanks();
    const std::string_view keyword = in.word();
    if (keyword != "HELP" && keyword != "TYPE") return;  // any other comment
    if (!in.needBlanks()) return;                        // "# HELP" alone is a comment too
    const std::string name(in.metricName());
    if (keyword == "TYPE") {
      if (!in.needBlanks()) throw Fault{"expected a type after the metric name"};
      const std::string_view type = in.word();
      if (type != "counter" && type != "gauge" && type != "histogram" && type != "summary" &&
          type != "untyped") {
        throw Fault{"unknown type (counter, gauge, histogram, summary, untyped)"};
      }
      in.skipBlanks();
      if (!in.atEnd()) throw Fault{"text after the type"};
      if (!typed.insert(name).second) throw Fault{"a second TYPE line for this metric"};
      if (sampled.count(name) != 0) throw Fault{"TYPE line after the metric's samples"};
      return;
    }
    if (!in.atEnd() && !in.needBlanks()) throw Fault{"expected a blank after the metric name"};
    checkHelpText(in.rest());
    if (!helped.insert(name).second) throw Fault{"a second HELP line for this metric"};
  }

  void sample(LineReader& in, std::size_t lineNumber) {
    MetricSample s;
    s.line = lineNumber;
    s.name = std::string(in.metricName());
    in.skipBlanks();
    if (in.peek() == '{') {
      in.expect('{', "expected '{'");
      std::set<std::string, std::less<>> names;
      for (;;) {
        in.skipBlanks();
        if (in.peek() == '}') break;
        std::string labelName(in.labelName());
        in.skipBlanks();
        in.expect('=', "expected '=' after a label name");
        in.skipBlanks();
        std::string value = in.labelValue();
        if (!names.insert(labelName).second) throw Fault{"a label given twice"};
        s.labels.emplace_back(std::move(labelName), std::move(value));
        in.skipBlanks();
        if (in.peek() == ',') {
          in.expect(',', "expected ','");
          continue;
        }
        if (in.peek() != '}') throw Fault{"expected ',' or '}' after a label value"};
      }
      in.expect('}', "expected '}'");
      if (!in.needBlanks()) throw Fault{"expected a blank before the value"};
    } else if (in.atEnd()) {
      throw Fault{"a sample without a value"};
    }
    const std::string_view valueText = in.word();
    if (valueText.empty()) throw Fault{"a sample without a value"};
    const std::optional<MetricValue> parsed = parseMetricValue(valueText);
    if (!parsed) throw Fault{"not a number"};
    s.value = *parsed;
    if (in.needBlanks() && !in.atEnd()) {
      if (!isTimestamp(in.word())) throw Fault{"not a timestamp (whole milliseconds)"};
      in.skipBlanks();
    }
    if (!in.atEnd()) throw Fault{"text after the value"};
    if (sampled.count(s.name) == 0) sampled.insert(s.name);
    if (s.name.compare(0, keepPrefix.size(), keepPrefix) == 0) {
      result.samples.push_back(std::move(s));
    }
  }
};

}  // namespace

std::string MetricSample::label(std::string_view labelName) const {
  for (const auto& [key, text] : labels) {
    if (key == labelName) return text;
  }
  return std::string();
}

std::optional<MetricValue> parseMetricValue(std::string_view text) {
  std::string_view t = text;
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (equalsNoCase(t, "nan") || equalsNoCase(t, "inf") || equalsNoCase(t, "infinity")) {
    return MetricValue{};
  }
  // digits [. digits] | . digits, then an optional exponent; the value is the significant
  // digits times a power of ten, worked out in whole numbers.
  std::string digits;  // significant digits, no leading zeros
  std::int64_t exponent = 0;
  std::size_t i = 0;
  bool anyDigit = false;
  while (i < t.size() && isDigit(t[i])) {
    anyDigit = true;
    if (!digits.empty() || t[i] != '0') digits += t[i];
    ++i;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) {
      anyDigit = true;
      if (!digits.empty() || t[i] != '0') digits += t[i];
      --exponent;  // every digit after the point divides by ten
      ++i;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      negativeExponent = t[i] == '-';
      ++i;
    }
    if (i >= t.size()) return std::nullopt;
    std::int64_t e = 0;
    while (i < t.size() && isDigit(t[i])) {
      // Beyond a million the value is out of reach either way: zero stays zero, anything
      // else is far beyond 2^53 or far below one.
      if (e < 1000000) e = e * 10 + (t[i] - '0');
      ++i;
    }
    exponent += negativeExponent ? -e : e;
  }
  if (i != t.size()) return std::nullopt;
  MetricValue value;
  if (digits.empty()) {  // zero, -0 included
    value.exact = 0;
    return value;
  }
  if (negative) return value;
  // Leading zeros were never kept; trailing ones move into the exponent.
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (exponent < 0) return value;  // a fraction
  // 2^53 has 16 digits: anything longer cannot be at most 2^53.
  if (static_cast<std::int64_t>(digits.size()) + exponent > 16) return value;
  std::uint64_t n = 0;
  for (const char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  for (std::int64_t k = 0; k < exponent; ++k) n *= 10;
  if (n <= kMaxExactMetric) value.exact = n;
  return value;
}

MetricsParse parseMetricsText(std::string_view text, std::string_view keepPrefix) {
  Reader reader;
  reader.keepPrefix = keepPrefix;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    ++lineNumber;
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      reader.result.samples.clear();
      reader.result.errorLine = lineNumber;
      reader.result.error = "the last line has no line feed (a cut answer)";
      return std::move(reader.result);
    }
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    try {
      if (line.find('\0') != std::string_view::npos) throw Fault{"a NUL byte"};
      LineReader in(line);
      in.skipBlanks();
      if (in.atEnd()) continue;
      if (in.peek() == '#') {
        reader.comment(in);
      } else {
        reader.sample(in, lineNumber);
      }
    } catch (const Fault& fault) {
      reader.result.samples.clear();
      reader.result.errorLine = lineNumber;
      reader.result.error = fault.what;
      return std::move(reader.result);
    }
  }
  return std::move(reader.result);
}

}  // namespace volsum::machine
