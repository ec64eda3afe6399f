#include "platform/machine/metrics_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

#include "platform/codepage/clean_text.h"

namespace volsum::machine {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// What a byte may be in a name: bit 1 a metric name's first byte, bit 2 a later one, bit 4 a
/// label name's first byte, bit 8 a later one; bit 16 a blank, bit 32 the end of a word of a
/// sample line (a blank or the line feed).
constexpr unsigned char kNameStart = 1, kNameChar = 2, kLabelStart = 4, kLabelChar = 8, kBlank = 16,
                        kWordEnd = 32;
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
      if (c == ' ' || c == '\t') b |= kBlank | kWordEnd;
      if (c == '\n') b |= kWordEnd;
      bits[c] = b;
    }
  }
};
constexpr NameTable kNames;
bool is(char c, unsigned char what) {
  return (kNames.bits[static_cast<unsigned char>(c)] & what) != 0;
}

/// What a byte is to a label value's scan: 0 a plain byte, else one that needs a look.
enum ValueByte : unsigned char { kPlain, kQuote, kBackslash, kLineEnd, kHigh };
struct ValueTable {
  unsigned char kinds[256] = {};
  constexpr ValueTable() {
    kinds[static_cast<unsigned char>('"')] = kQuote;
    kinds[static_cast<unsigned char>('\\')] = kBackslash;
    kinds[static_cast<unsigned char>('\n')] = kLineEnd;
    for (int c = 0x80; c < 256; ++c) kinds[c] = kHigh;
  }
};
constexpr ValueTable kValueBytes;

/// True for the bytes that end a word of a sample line: a blank or the line feed.
bool endsWord(char c) { return is(c, kWordEnd); }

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

/// Which samples are kept: those whose name starts with prefix (as 0), or is one of names (as
/// its place among them); -1 for the others.
struct Keep {
  std::string_view prefix;
  const std::vector<std::string_view>* names = nullptr;
  int operator()(std::string_view name) const {
    if (names == nullptr) return name.substr(0, prefix.size()) == prefix ? 0 : -1;
    for (std::size_t k = 0; k < names->size(); ++k) {
      if ((*names)[k] == name) return static_cast<int>(k);
    }
    return -1;
  }
};

/// Where a kept sample goes: which is its place in Keep's names; the sample's views hold
/// during the call alone (for a text read whole, as long as the text).
using SampleSink = void (*)(void* context, std::size_t which, const MetricSample& sample);

/// Names as a set of their own texts: what the lines say of a name holds when the lines that
/// named it are gone.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
struct NameSet {
  std::unordered_set<std::string, NameHash, std::equal_to<>> names;
  /// False when the name was there already.
  bool insert(std::string_view name) {
    if (names.find(name) != names.end()) return false;
    names.emplace(name);
    return true;
  }
  bool contains(std::string_view name) const { return names.find(name) != names.end(); }
};

struct Reader {
  Keep keep;
  SampleSink sink = nullptr;
  void* context = nullptr;
  MetricsParse result;
  NameSet typed;
  NameSet helped;
  NameSet sampled;
  // A name's samples come together: what is known of the last sample's name holds for the
  // next one of the same name.
  std::string lastName;
  int lastKept = -1;

  /// A label name of the lines before at one place among their labels, up to sixteen bytes,
  /// as two words and their masks; size 0 while none is held there.
  struct LabelName {
    std::uint64_t words[2] = {};
    std::uint64_t masks[2] = {};
    std::size_t size = 0;
    /// A longer name leaves what was held.
    void hold(const char* name, std::size_t n) {
      if (n > 16) return;
      char bytes[16] = {};
      unsigned char keep[16] = {};
      std::memcpy(bytes, name, n);
      std::memset(keep, 0xff, n);
      std::memcpy(words, bytes, 16);
      std::memcpy(masks, keep, 16);
      size = n;
    }
    /// True when the text at p (sixteen bytes of it before e, *e the line feed) starts with
    /// this name, not followed by another byte of a label name.
    bool matches(const char* p, const char* const e) const {
      if (size == 0 || e - p <= 16) return false;
      std::uint64_t at[2];
      std::memcpy(at, p, 16);
      return (((at[0] ^ words[0]) & masks[0]) | ((at[1] ^ words[1]) & masks[1])) == 0 &&
             !is(p[size], kLabelChar);
    }
  };
  LabelName lastLabels[8];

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
      if (!typed.insert(name)) throw Fault{"a second TYPE line for this metric"};
      if (sampled.contains(name)) throw Fault{"TYPE line after the metric's samples"};
      return;
    }
    checkHelpText(in.rest());
    if (!helped.insert(name)) throw Fault{"a second HELP line for this metric"};
  }

  /// A sample line from p to e (the line feed: *e is '\n', which ends every scan below),
  /// blanks before it skipped.
  void sample(const char* p, const char* const e, std::size_t lineNumber) {
    // A fault at `at`: a NUL byte there is named as such, whatever was expected. (The place
    // is passed, not captured: p stays in a register through the line.)
    const auto fail = [e](const char* at, const char* what) {
      throw Fault{at < e && *at == '\0' ? kNulFault : what};
    };
    const auto skipBlanks = [&] {
      while (is(*p, kBlank)) ++p;
    };
    MetricSample s;
    s.line = lineNumber;
    const char* const nameStart = p;
    // Most lines name what the line before named: that name has been checked already.
    const std::size_t lastSize = lastName.size();
    const bool sameName = lastSize != 0 && static_cast<std::size_t>(e - p) > lastSize &&
                          std::memcmp(p, lastName.data(), lastSize) == 0 &&
                          !is(p[lastSize], kNameChar);
    if (sameName) {
      p += lastSize;
    } else {
      if (!is(*p, kNameStart)) fail(p, "expected a metric name");
      ++p;
      while (is(*p, kNameChar)) ++p;
    }
    s.name = std::string_view(nameStart, static_cast<std::size_t>(p - nameStart));
    skipBlanks();
    if (*p == '{') {
      ++p;
      // The first eight label names, told apart as they come (left unset beyond count: a
      // view's zeroing would cost more than the comparisons).
      const char* nameData[8];
      std::size_t nameSize[8];
      std::size_t count = 0;
      const char* first = nullptr;
      const char* last = nullptr;
      for (;;) {
        skipBlanks();
        if (*p == '}') break;
        const char* const labelStart = p;
        // Most lines name their labels as the line before did, in the same order: the name
        // at the same place is tried first, sixteen bytes at a time.
        if (count < 8 && lastLabels[count].matches(p, e)) {
          p += lastLabels[count].size;
        } else {
          if (!is(*p, kLabelStart)) fail(p, "expected a label name");
          ++p;
          while (is(*p, kLabelChar)) ++p;
          if (p - labelStart == 8 && std::memcmp(labelStart, "__name__", 8) == 0) {
            throw Fault{"the label name __name__ is reserved"};
          }
          if (count < 8)
            lastLabels[count].hold(labelStart, static_cast<std::size_t>(p - labelStart));
        }
        const std::size_t labelSize = static_cast<std::size_t>(p - labelStart);
        if (p[0] == '=' && p[1] == '"') {  // as most lines write it; *e ends the look
          p += 2;
        } else {
          skipBlanks();
          if (*p != '=') fail(p, "expected '=' after a label name");
          ++p;
          skipBlanks();
          if (*p != '"') fail(p, "expected '\"' to open a label value");
          ++p;
        }
        p = labelValueEnd(p, e);
        if (first == nullptr) first = labelStart;
        last = ++p;  // past the closing quote
        for (std::size_t k = 0; k < count && k < 8; ++k) {
          if (nameSize[k] == labelSize && nameData[k][0] == labelStart[0] &&
              std::memcmp(nameData[k], labelStart, labelSize) == 0) {
            throw Fault{"a label given twice"};
          }
        }
        if (count < 8) {
          nameData[count] = labelStart;
          nameSize[count] = labelSize;
        }
        ++count;
        skipBlanks();
        if (*p == ',') {
          ++p;
          continue;
        }
        if (*p != '}') fail(p, "expected ',' or '}' after a label value");
      }
      ++p;  // '}'
      if (first != nullptr) {
        s.labels = std::string_view(first, static_cast<std::size_t>(last - first));
        if (count > 8) checkDistinct(s.labels);
      }
      skipBlanks();
    }
    if (p >= e) throw Fault{"a sample without a value"};
    const char* const valueStart = p;
    while (!endsWord(*p)) ++p;
    const std::string_view valueText(valueStart, static_cast<std::size_t>(p - valueStart));
    const std::optional<MetricValue> parsed = parseMetricValue(valueText);
    if (!parsed) wordFault(valueText, "not a number");
    s.value = *parsed;
    skipBlanks();
    if (p < e) {
      const char* const timestampStart = p;
      while (!endsWord(*p)) ++p;
      const std::string_view timestamp(timestampStart,
                                       static_cast<std::size_t>(p - timestampStart));
      if (!isTimestamp(timestamp)) wordFault(timestamp, "not a timestamp (whole milliseconds)");
      skipBlanks();
      if (p < e) fail(p, "text after the value");
    }
    if (!sameName) {
      lastName.assign(s.name);
      sampled.insert(s.name);
      lastKept = keep(s.name);
    }
    if (lastKept >= 0) sink(context, static_cast<std::size_t>(lastKept), s);
  }

  /// Past the plain bytes from p on (no quote, backslash, line feed or byte beyond ASCII),
  /// eight at a time while eight remain before e; the rest are for the byte-wise scan.
  static const char* plainRun(const char* p, const char* const e) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    // A zero byte of x sets the high bit of its byte here (and of none below it).
    const auto zeros = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    while (e - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t special = zeros(word ^ (kOnes * '"')) | zeros(word ^ (kOnes * '\\')) |
                                    zeros(word ^ (kOnes * '\n')) | (word & kHighs);
      if (special != 0) {
        // The first special byte is the lowest flagged one (the words are read little-end
        // first on the machines this runs on; others take the byte-wise scan from p).
        if constexpr (std::endian::native == std::endian::little) {
          return p + (__builtin_ctzll(special) >> 3);
        } else {
          return p;
        }
      }
      p += 8;
    }
    return p;
  }

  /// The end (the closing quote) of a label value that starts at p, its escapes and UTF-8
  /// checked. Any byte but the line feed may stand in it, a NUL byte too. *e is the line feed.
  static const char* labelValueEnd(const char* p, const char* const e) {
    const char* const start = p;
    bool high = false;  // a byte beyond ASCII: the value is checked as UTF-8
    for (;;) {
      p = plainRun(p, e);
      while (kValueBytes.kinds[static_cast<unsigned char>(*p)] == kPlain) ++p;
      const unsigned char kind = kValueBytes.kinds[static_cast<unsigned char>(*p)];
      if (kind == kQuote) break;
      if (kind == kLineEnd) throw Fault{"label value not closed"};
      if (kind == kHigh) {
        high = true;
        ++p;
        continue;
      }
      ++p;  // past the backslash
      if (*p != '\\' && *p != '"' && *p != 'n') {
        // A value that is not closed at all is named so first, whatever it holds.
        if (std::memchr(p, '"', static_cast<std::size_t>(e - p)) == nullptr) {
          throw Fault{"label value not closed"};
        }
        throw Fault{"unknown escape in a label value (only \\\\, \\\" and \\n)"};
      }
      ++p;
    }
    // The escapes are ASCII: the text as written is UTF-8 exactly when the value is.
    const std::string_view raw(start, static_cast<std::size_t>(p - start));
    if (high && !isUtf8(raw)) throw Fault{"label value not UTF-8"};
    return p;
  }

  /// More than eight labels: their names are told apart by sorting them.
  static void checkDistinct(std::string_view labels) {
    std::vector<std::string_view> names;
    forEachLabel(labels, [&](std::string_view name, std::string_view) {
      names.push_back(name);
      return false;
    });
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
      throw Fault{"a label given twice"};
    }
  }
};

/// The lines of a text, one at a time, and the fault that stops the reading.
struct Lines {
  Reader reader;
  std::size_t lineNumber = 0;
  bool stopped = false;  ///< a fault was found: nothing more is read

  /// The next line, from p to e (its line feed: *e is '\n').
  void line(const char* p, const char* const e) {
    ++lineNumber;
    const char* const start = p;
    try {
      while (p < e && isBlank(*p)) ++p;
      if (p == e) return;
      if (*p == '#') {
        LineReader in(std::string_view(start, static_cast<std::size_t>(e - start)));
        in.skipBlanks();
        reader.comment(in);
      } else {
        reader.sample(p, e, lineNumber);
      }
    } catch (const Fault& fault) {
      stop(fault.what);
    }
  }

  /// The text ends with a line not ended by its line feed.
  void cut() {
    if (stopped) return;
    ++lineNumber;
    stop("the last line has no line feed (a cut answer)");
  }

  void stop(const char* what) {
    stopped = true;
    reader.result.samples.clear();
    reader.result.errorLine = lineNumber;
    reader.result.error = what;
  }
};

/// The kept samples into the result's list, as views into the text.
void keepInList(void* context, std::size_t, const MetricSample& sample) {
  static_cast<MetricsParse*>(context)->samples.push_back(sample);
}

/// Reads the lines of a text as they come: each feed reads the whole lines not read before.
struct LineFeeder : Lines {
  std::size_t start = 0;  ///< where the first line not read begins

  LineFeeder() {
    reader.sink = keepInList;
    reader.context = &reader.result;
  }

  void feed(std::string_view text) {
    while (!stopped && start < text.size()) {
      const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
      if (found == nullptr) return;
      const char* const end = static_cast<const char*>(found);
      const char* const begin = text.data() + start;
      start = static_cast<std::size_t>(end - text.data()) + 1;
      line(begin, end);
    }
  }

  MetricsParse finish(std::string_view text) {
    feed(text);
    if (start < text.size()) cut();
    return std::move(reader.result);
  }
};

MetricsParse read(std::string_view text, const Keep& keep) {
  LineFeeder feeder;
  feeder.reader.keep = keep;
  // Room for a sample every 64 bytes at once: a large vector's pages that are never written
  // cost no memory, and one that never grows is never copied.
  feeder.reader.result.samples.reserve(text.size() / 64);
  return feeder.finish(text);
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

namespace {

/// The spellings most values take, worked out at once: digits, perhaps a fraction, perhaps an
/// exponent of at most three digits ("1500", "1.073741824e+09"), nineteen digits at most.
/// False for any other text: parseMetricValue reads it the long way.
bool quickValue(std::string_view text, MetricValue& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p == end || !isDigit(*p)) return false;
  std::uint64_t mantissa = 0;
  int digits = 0;
  for (; p < end && isDigit(*p); ++p, ++digits) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  int exponent = 0;
  if (p < end && *p == '.') {
    ++p;
    if (p == end || !isDigit(*p)) return false;
    for (; p < end && isDigit(*p); ++p, ++digits, --exponent) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    }
  }
  if (digits > 19) return false;  // the mantissa may not fit
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int e = 0;
    int count = 0;
    for (; p < end && isDigit(*p) && count < 4; ++p, ++count) e = e * 10 + (*p - '0');
    if (count == 0 || count > 3) return false;
    exponent += negative ? -e : e;
  }
  if (p != end) return false;
  value = MetricValue{};
  // mantissa times ten to the exponent: a whole number when the mantissa's last digits are
  // zeros enough, exact up to 2^53 (a mantissa of at least one and an exponent beyond 16 is
  // more than 10^16 > 2^53 either way).
  static constexpr std::uint64_t kTens[20] = {1ULL,
                                              10ULL,
                                              100ULL,
                                              1000ULL,
                                              10000ULL,
                                              100000ULL,
                                              1000000ULL,
                                              10000000ULL,
                                              100000000ULL,
                                              1000000000ULL,
                                              10000000000ULL,
                                              100000000000ULL,
                                              1000000000000ULL,
                                              10000000000000ULL,
                                              100000000000000ULL,
                                              1000000000000000ULL,
                                              10000000000000000ULL,
                                              100000000000000000ULL,
                                              1000000000000000000ULL,
                                              10000000000000000000ULL};
  if (mantissa == 0) {
    value.exact = 0;
  } else if (exponent >= 0) {
    if (exponent <= 16 && mantissa <= kMaxExactMetric / kTens[exponent]) {
      value.exact = mantissa * kTens[exponent];
    }
  } else if (exponent >= -19) {
    const std::uint64_t ten = kTens[-exponent];
    if (mantissa % ten == 0 && mantissa / ten <= kMaxExactMetric) value.exact = mantissa / ten;
  }
  return true;
}

}  // namespace

std::optional<MetricValue> parseMetricValue(std::string_view text) {
  if (MetricValue quick; quickValue(text, quick)) return quick;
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
  // digits [. digits] | . digits, then an optional exponent. Of the significant digits (no
  // leading zeros) the first 17 are kept as a number, the value being that number times a
  // power of ten; of those beyond, only whether one is not zero matters: then the value is a
  // fraction or beyond 2^53 (17 digits are at least 10^16) either way.
  constexpr int kKept = 17;
  std::uint64_t kept = 0;
  int keptCount = 0;
  bool droppedNonZero = false;
  std::int64_t exponent = 0;
  std::size_t i = 0;
  const std::size_t n = t.size();
  const std::size_t intStart = i;
  while (i < n && t[i] == '0') ++i;
  for (; i < n && isDigit(t[i]); ++i) {
    if (keptCount < kKept) {
      kept = kept * 10 + static_cast<std::uint64_t>(t[i] - '0');
      ++keptCount;
    } else {
      droppedNonZero = droppedNonZero || t[i] != '0';
      ++exponent;
    }
  }
  bool anyDigit = i > intStart;
  if (i < n && t[i] == '.') {
    ++i;
    const std::size_t fractionStart = i;
    if (keptCount == 0) {
      for (; i < n && t[i] == '0'; ++i) --exponent;
    }
    for (; i < n && isDigit(t[i]); ++i) {
      if (keptCount < kKept) {
        kept = kept * 10 + static_cast<std::uint64_t>(t[i] - '0');
        ++keptCount;
        --exponent;
      } else {
        droppedNonZero = droppedNonZero || t[i] != '0';
      }
    }
    anyDigit = anyDigit || i > fractionStart;
  }
  if (!anyDigit) return std::nullopt;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) {
      negativeExponent = t[i] == '-';
      ++i;
    }
    if (i >= n || !isDigit(t[i])) return std::nullopt;
    std::int64_t e = 0;
    for (; i < n && isDigit(t[i]); ++i) {
      // Beyond a million the value is out of reach either way: zero stays zero, anything
      // else is far beyond 2^53 or far below one.
      if (e < 1000000) e = e * 10 + (t[i] - '0');
    }
    exponent += negativeExponent ? -e : e;
  }
  if (i != n) return std::nullopt;
  MetricValue value;
  if (kept == 0) {  // zero, -0 included (no digit was kept: none was significant)
    value.exact = 0;
    return value;
  }
  if (negative || droppedNonZero) return value;
  // Trailing zeros move into the exponent.
  int digits = keptCount;
  while (kept % 10 == 0) {
    kept /= 10;
    --digits;
    ++exponent;
  }
  if (exponent < 0) return value;  // a fraction
  // 2^53 has 16 digits: anything longer cannot be at most 2^53.
  if (digits + exponent > 16) return value;
  for (std::int64_t k = 0; k < exponent; ++k) kept *= 10;
  if (kept <= kMaxExactMetric) value.exact = kept;
  return value;
}

MetricsParse parseMetricsText(std::string_view text, std::string_view keepPrefix) {
  return read(text, Keep{keepPrefix, nullptr});
}

MetricsParse parseMetricsText(std::string_view text,
                              const std::vector<std::string_view>& keepNames) {
  return read(text, Keep{{}, &keepNames});
}

struct MetricsStream::Lines : LineFeeder {};

MetricsStream::MetricsStream(const std::vector<std::string_view>& keepNames,
                             std::size_t largestText)
    : lines_(std::make_unique<Lines>()) {
  lines_->reader.keep = Keep{{}, &keepNames};
  lines_->reader.result.samples.reserve(largestText / 64);
}

MetricsStream::~MetricsStream() = default;

void MetricsStream::feed(std::string_view text) { lines_->feed(text); }

MetricsParse MetricsStream::finish(std::string_view text) { return lines_->finish(text); }

struct MetricsPartReader::Parts : Lines {
  Kept kept;
  /// The start of a line the parts so far have not ended, with its line feed once it comes.
  std::string carry;

  static void toKept(void* context, std::size_t which, const MetricSample& sample) {
    static_cast<Parts*>(context)->kept(which, sample);
  }

  void feed(std::string_view part) {
    const char* p = part.data();
    const char* const end = p + part.size();
    if (!carry.empty() && !stopped) {
      const void* found = std::memchr(p, '\n', part.size());
      if (found == nullptr) {
        carry.append(part);
        return;
      }
      const char* const lineEnd = static_cast<const char*>(found);
      carry.append(p, static_cast<std::size_t>(lineEnd - p) + 1);
      line(carry.data(), carry.data() + carry.size() - 1);
      carry.clear();
      p = lineEnd + 1;
    }
    while (!stopped && p < end) {
      const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      if (found == nullptr) {
        carry.assign(p, static_cast<std::size_t>(end - p));
        return;
      }
      const char* const lineEnd = static_cast<const char*>(found);
      line(p, lineEnd);
      p = lineEnd + 1;
    }
  }
};

MetricsPartReader::MetricsPartReader(const std::vector<std::string_view>& keepNames, Kept kept)
    : parts_(std::make_unique<Parts>()) {
  parts_->reader.keep = Keep{{}, &keepNames};
  parts_->reader.sink = Parts::toKept;
  parts_->reader.context = parts_.get();
  parts_->kept = std::move(kept);
}

MetricsPartReader::~MetricsPartReader() = default;

void MetricsPartReader::feed(std::string_view part) { parts_->feed(part); }

bool MetricsPartReader::stopped() const { return parts_->stopped; }

MetricsParse MetricsPartReader::finish() {
  if (!parts_->carry.empty()) parts_->cut();
  parts_->carry = std::string();
  return std::move(parts_->reader.result);
}

}  // namespace volsum::machine
