#include "platform/machine/metrics_text.h"

#include <cstring>
#include <unordered_set>

#include "platform/codepage/clean_text.h"

namespace volsum::machine {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// What a byte may be in a name: bit 1 a metric name's first byte, bit 2 a later one, bit 4 a
/// label name's first byte, bit 8 a later one.
constexpr unsigned char kNameStart = 1, kNameChar = 2, kLabelStart = 4, kLabelChar = 8;
struct NameTable {
  unsigned char bits[256] = {};
  constexpr NameTable() {
    for (int c = 0; c < 256; ++c) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      const bool digit = c >= '0' && c <= '9';
      unsigned char b = 0;
      if (letter || c == ':') b |= kNameStart | kNameChar;
      if (digit) b |= kNameChar | kLabelChar;
      if (letter) b |= kLabelStart | kLabelChar;
      bits[c] = b;
    }
  }
};
constexpr NameTable kNames;
bool is(char c, unsigned char what) {
  return (kNames.bits[static_cast<unsigned char>(c)] & what) != 0;
}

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

constexpr const char* kNulFault =
    "a NUL byte (allowed only in label values, HELP texts and comments)";

/// A fault in a word (a value, a timestamp): a NUL byte in it is named as such.
[[noreturn]] void wordFault(std::string_view word, const char* what) {
  throw Fault{word.find('\0') != std::string_view::npos ? kNulFault : what};
}

/// Reads one line (without its line feed) left to right.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  bool atEnd() const { return pos_ >= line_.size(); }
  char peek() const { return atEnd() ? '\n' : line_[pos_]; }
  /// A fault at the current byte: a NUL byte there is named as such, whatever was expected.
  [[noreturn]] void fail(const char* what) const {
    if (!atEnd() && line_[pos_] == '\0') throw Fault{kNulFault};
    throw Fault{what};
  }
  void skipBlanks() {
    while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
  }
  /// Skips at least one blank; false when there is none.
  bool needBlanks() {
    if (atEnd() || !isBlank(line_[pos_])) return false;
    skipBlanks();
    return true;
  }
  std::string_view metricName() {
    const std::size_t start = pos_;
    if (atEnd() || !is(line_[pos_], kNameStart)) fail("expected a metric name");
    ++pos_;
    while (pos_ < line_.size() && is(line_[pos_], kNameChar)) ++pos_;
    return line_.substr(start, pos_ - start);
  }
  std::string_view labelName() {
    const std::size_t start = pos_;
    if (atEnd() || !is(line_[pos_], kLabelStart)) fail("expected a label name");
    ++pos_;
    while (pos_ < line_.size() && is(line_[pos_], kLabelChar)) ++pos_;
    return line_.substr(start, pos_ - start);
  }
  /// A quoted label value as written (its escapes checked, not undone); the opening quote is
  /// next. Any byte but the line feed may stand in it, a NUL byte too.
  std::string_view labelValue() {
    if (peek() != '"') fail("expected '\"' to open a label value");
    const std::size_t start = ++pos_;
    unsigned char high = 0;
    for (;;) {
      if (pos_ >= line_.size()) throw Fault{"label value not closed"};
      const char c = line_[pos_];
      if (c == '"') break;
      high |= static_cast<unsigned char>(c);
      ++pos_;
      if (c == '\\') {
        if (pos_ >= line_.size()) throw Fault{"label value not closed"};
        const char e = line_[pos_++];
        if (e != '\\' && e != '"' && e != 'n') {
          throw Fault{"unknown escape in a label value (only \\\\, \\\" and \\n)"};
        }
      }
    }
    const std::string_view raw = line_.substr(start, pos_ - start);
    ++pos_;
    // The escapes are ASCII: the text as written is UTF-8 exactly when the value is.
    if ((high & 0x80) != 0 && !isUtf8(raw)) throw Fault{"label value not UTF-8"};
    return raw;
  }
  /// The text up to the next blank or the end of the line.
  std::string_view word() {
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !isBlank(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }
  /// The rest of the line.
  std::string_view rest() {
    const std::string_view r = line_.substr(pos_);
    pos_ = line_.size();
    return r;
  }
  void expect(char c, const char* what) {
    if (peek() != c) fail(what);
    ++pos_;
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

/// A HELP text's escapes (\\, \" and \n) are checked; the text itself is not kept.
void checkHelpText(std::string_view text) {
  for (std::size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i + 2)) {
    if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != 'n' && text[i + 1] != '"')) {
      throw Fault{"unknown escape in a HELP text (only \\\\, \\\" and \\n)"};
    }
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

/// The types a TYPE line may give, in any case.
bool isType(std::string_view type) {
  for (const std::string_view known : {"counter", "gauge", "histogram", "gaugehistogram",
                                       "gauge_histogram", "summary", "untyped"}) {
    if (equalsNoCase(type, known)) return true;
  }
  return false;
}

/// Which samples are kept: those whose name starts with prefix, or is one of names.
struct Keep {
  std::string_view prefix;
  const std::vector<std::string_view>* names = nullptr;
  bool operator()(std::string_view name) const {
    if (names == nullptr) return name.substr(0, prefix.size()) == prefix;
    for (const std::string_view n : *names) {
      if (n == name) return true;
    }
    return false;
  }
};

struct Reader {
  Keep keep;
  MetricsParse result;
  std::unordered_set<std::string_view> typed;
  std::unordered_set<std::string_view> helped;
  std::unordered_set<std::string_view> sampled;
  // A name's samples come together: what is known of the last sample's name holds for the
  // next one of the same name.
  std::string_view lastName;
  bool lastKept = false;

  void comment(LineReader& in) {
    in.expect('#', "expected '#'");
    in.skipBlanks();
    const std::string_view keyword = in.word();
    if (keyword != "HELP" && keyword != "TYPE") return;  // any other comment
    if (!in.needBlanks() || in.atEnd()) return;          // "# HELP" alone is a comment too
    const std::string_view name = in.metricName();
    // A line that stops after the name gives it no type and no help.
    if (in.atEnd()) return;
    if (!in.needBlanks()) in.fail("expected a blank after the metric name");
    if (in.atEnd()) return;
    if (keyword == "TYPE") {
      const std::string_view type = in.word();
      if (!isType(type)) in.fail("unknown type (counter, gauge, histogram, summary, untyped)");
      in.skipBlanks();
      if (!in.atEnd()) throw Fault{"text after the type"};
      if (!typed.insert(name).second) throw Fault{"a second TYPE line for this metric"};
      if (sampled.count(name) != 0) throw Fault{"TYPE line after the metric's samples"};
      return;
    }
    checkHelpText(in.rest());
    if (!helped.insert(name).second) throw Fault{"a second HELP line for this metric"};
  }

  void sample(LineReader& in, std::size_t lineNumber) {
    MetricSample s;
    s.line = lineNumber;
    s.name = in.metricName();
    in.skipBlanks();
    if (in.peek() == '{') {
      in.expect('{', "expected '{'");
      std::string_view names[8];
      std::size_t count = 0;
      std::unordered_set<std::string_view> more;  // beyond eight labels
      const char* first = nullptr;
      const char* last = nullptr;
      for (;;) {
        in.skipBlanks();
        if (in.peek() == '}') break;
        const std::string_view labelName = in.labelName();
        if (labelName == "__name__") throw Fault{"the label name __name__ is reserved"};
        in.skipBlanks();
        in.expect('=', "expected '=' after a label name");
        in.skipBlanks();
        const std::string_view value = in.labelValue();
        if (first == nullptr) first = labelName.data();
        last = value.data() + value.size() + 1;
        bool twice = false;
        for (std::size_t i = 0; i < count && i < 8; ++i) twice = twice || names[i] == labelName;
        if (count >= 8) twice = twice || !more.insert(labelName).second;
        if (twice) throw Fault{"a label given twice"};
        if (count < 8) names[count] = labelName;
        ++count;
        in.skipBlanks();
        if (in.peek() == ',') {
          in.expect(',', "expected ','");
          continue;
        }
        if (in.peek() != '}') in.fail("expected ',' or '}' after a label value");
      }
      in.expect('}', "expected '}'");
      if (first != nullptr)
        s.labels = std::string_view(first, static_cast<std::size_t>(last - first));
      in.skipBlanks();
    }
    if (in.atEnd()) throw Fault{"a sample without a value"};
    const std::string_view valueText = in.word();
    if (valueText.empty()) in.fail("a sample without a value");
    const std::optional<MetricValue> parsed = parseMetricValue(valueText);
    if (!parsed) wordFault(valueText, "not a number");
    s.value = *parsed;
    if (in.needBlanks() && !in.atEnd()) {
      const std::string_view timestamp = in.word();
      if (!isTimestamp(timestamp)) wordFault(timestamp, "not a timestamp (whole milliseconds)");
      in.skipBlanks();
    }
    if (!in.atEnd()) in.fail("text after the value");
    if (s.name != lastName) {
      lastName = s.name;
      sampled.insert(s.name);
      lastKept = keep(s.name);
    }
    if (lastKept) result.samples.push_back(s);
  }
};

MetricsParse read(std::string_view text, const Keep& keep) {
  Reader reader;
  reader.keep = keep;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    ++lineNumber;
    const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
    if (found == nullptr) {
      reader.result.samples.clear();
      reader.result.errorLine = lineNumber;
      reader.result.error = "the last line has no line feed (a cut answer)";
      return std::move(reader.result);
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    try {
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

}  // namespace

bool MetricSample::rawLabel(std::string_view labelName, std::string_view& raw) const {
  bool found = false;
  forEachLabel(labels, [&](std::string_view key, std::string_view text) {
    if (key != labelName) return false;
    raw = text;
    found = true;
    return true;
  });
  return found;
}

std::string MetricSample::label(std::string_view labelName) const {
  std::string_view raw;
  return rawLabel(labelName, raw) ? unescapeLabelValue(raw) : std::string();
}

std::string unescapeLabelValue(std::string_view raw) {
  std::string value;
  value.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      ++i;
      value += raw[i] == 'n' ? '\n' : raw[i];
    } else {
      value += raw[i];
    }
  }
  return value;
}

std::optional<MetricValue> parseMetricValue(std::string_view text) {
  std::string_view t = text;
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (!t.empty() && !isDigit(t[0]) && t[0] != '.') {
    if (equalsNoCase(t, "nan") || equalsNoCase(t, "inf") || equalsNoCase(t, "infinity")) {
      return MetricValue{};
    }
    return std::nullopt;
  }
  // digits [. digits] | . digits, then an optional exponent; the value is the significant
  // digits times a power of ten, worked out in whole numbers. Of the significant digits (no
  // leading zeros) the first 17 are kept; beyond them only whether any is not zero matters:
  // a value of more than 16 digits is beyond 2^53 or a fraction either way.
  constexpr int kKept = 17;
  std::uint64_t kept = 0;         // the first kept digits as a number
  int keptCount = 0;              // how many of them
  std::int64_t significant = 0;   // all significant digits
  std::int64_t lastNonZero = -1;  // index (among the significant digits) of the last non-zero one
  std::int64_t exponent = 0;
  std::size_t i = 0;
  bool anyDigit = false;
  const auto digit = [&](char c, bool fraction) {
    anyDigit = true;
    if (fraction) --exponent;  // every digit after the point divides by ten
    if (significant == 0 && c == '0') return;
    if (c != '0') lastNonZero = significant;
    if (keptCount < kKept) {
      kept = kept * 10 + static_cast<std::uint64_t>(c - '0');
      ++keptCount;
    }
    ++significant;
  };
  while (i < t.size() && isDigit(t[i])) digit(t[i++], false);
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) digit(t[i++], true);
  }
  if (!anyDigit) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      negativeExponent = t[i] == '-';
      ++i;
    }
    if (i >= t.size() || !isDigit(t[i])) return std::nullopt;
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
  if (lastNonZero < 0) {  // zero, -0 included
    value.exact = 0;
    return value;
  }
  if (negative) return value;
  // Trailing zeros move into the exponent: the digits up to the last non-zero one remain.
  const std::int64_t digits = lastNonZero + 1;
  exponent += significant - digits;
  if (exponent < 0) return value;  // a fraction
  // 2^53 has 16 digits: anything longer cannot be at most 2^53.
  if (digits + exponent > 16) return value;
  // Here digits <= 16 < kKept: every digit that counts was kept; drop the kept trailing zeros.
  std::uint64_t n = kept;
  for (std::int64_t k = digits; k < keptCount; ++k) n /= 10;
  for (std::int64_t k = 0; k < exponent; ++k) n *= 10;
  if (n <= kMaxExactMetric) value.exact = n;
  return value;
}

MetricsParse parseMetricsText(std::string_view text, std::string_view keepPrefix) {
  return read(text, Keep{keepPrefix, nullptr});
}

MetricsParse parseMetricsText(std::string_view text,
                              const std::vector<std::string_view>& keepNames) {
  return read(text, Keep{{}, &keepNames});
}

}  // namespace volsum::machine
