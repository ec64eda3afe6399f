#include "platform/machine/metrics_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace volsum::machine {
namespace {

// __extension__ keeps a pedantic build from warning about the non-standard 128-bit type.
__extension__ typedef unsigned __int128 Wide;

/// A string literal's bytes, NUL bytes and all.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

/// The value of a plain decimal "D[.F]eE" worked out in 128-bit integers, independently of the
/// parser: nullopt when it is not a whole number of at most 2^53.
std::optional<std::uint64_t> reference(const std::string& mantissa, int exponent) {
  // The point is dropped and each digit after it lowers the exponent by one: "12.3456" with
  // exponent 4 becomes 123456 with e = 0.
  std::string digits;
  int e = exponent;
  bool point = false;
  for (const char c : mantissa) {
    if (c == '.') {
      point = true;
      continue;
    }
    digits += c;
    if (point) --e;
  }
  Wide n = 0;
  for (const char c : digits) {
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Checked after each step, so n is at most 2^100 before the next one and ten times that still
    // fits in 128 bits. The sweep's longest mantissa has 18 digits, far below this cap.
    if (n > (Wide{1} << 100)) return std::nullopt;
  }
  for (; e > 0; --e) {
    n *= 10;
    if (n > (Wide{1} << 100)) return std::nullopt;
  }
  // A non-zero last digit here would become a fraction: "1.5" with exponent 0 arrives as 15 with e
  // = -1, and 15 % 10 is 5, so it is not whole.
  for (; e < 0; ++e) {
    if (n % 10 != 0) return std::nullopt;
    n /= 10;
  }
  // The limit itself is included: "900719925474099.2" with exponent 1 gives 9007199254740992,
  // which is 2^53 and passes.
  if (n > (Wide{1} << 53)) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

TEST(MetricValueTest, SpellingsOfNumbers) {
  struct Case {
    const char* text;
    bool number;                         // a number in the format at all
    std::optional<std::uint64_t> exact;  // taken exactly
  };
  const Case cases[] = {
      {"0", true, 0},
      {"-0", true, 0},
      {"+0.0e-7", true, 0},
      {"1234", true, 1234},
      {"+1234", true, 1234},
      {"2.70553174016e+11", true, 270553174016},
      {"8.3663822848e+10", true, 83663822848},
      {"2.70553174016E11", true, 270553174016},
      {"270553174016.000", true, 270553174016},
      {"0.15e4", true, 1500},
      {".5e1", true, 5},
      {"5.", true, 5},
      {"000000000000000000000000042", true, 42},
      {"9007199254740992", true, std::uint64_t{1} << 53},
      {"9.007199254740992e15", true, std::uint64_t{1} << 53},
      {"9007199254740993", true, std::nullopt},  // beyond 2^53: not exact in the server's double
      {"1e16", true, std::nullopt},
      // Around the short spellings' limits: nineteen digits and more, exponents of three
      // digits and more, trailing zeros that make a whole number of a longer mantissa.
      {"9007199254740992000e-3", true, std::uint64_t{1} << 53},
      {"90071992547409920000e-4", true, std::uint64_t{1} << 53},
      {"9007199254740993000e-3", true, std::nullopt},
      {"1000000000000000000", true, std::nullopt},
      {"4096000000000000000000e-18", true, 4096},
      {"1e999", true, std::nullopt},
      {"0e999", true, 0},
      {"1e-999", true, std::nullopt},
      {"4096e000", true, 4096},
      {"4096e0000", true, 4096},
      {"4.096E+003", true, 4096},
      {"1.e3", true, 1000},
      {"1e400", true, std::nullopt},
      {"1e99999999999999999999", true, std::nullopt},
      {"0e99999999999999999999", true, 0},
      {"1.5", true, std::nullopt},
      {"4096.0001", true, std::nullopt},
      {"1e-3", true, std::nullopt},
      {"-1", true, std::nullopt},
      {"-4096", true, std::nullopt},
      {"NaN", true, std::nullopt},
      {"nan", true, std::nullopt},
      {"+Inf", true, std::nullopt},
      {"-Inf", true, std::nullopt},
      {"Infinity", true, std::nullopt},
      {"", false, std::nullopt},
      {"+", false, std::nullopt},
      {".", false, std::nullopt},
      {"e5", false, std::nullopt},
      {"1e", false, std::nullopt},
      {"1e+", false, std::nullopt},
      {"1..2", false, std::nullopt},
      {"0x10", false, std::nullopt},
      {"12abc", false, std::nullopt},
      {"1_000", false, std::nullopt},
      {"Info", false, std::nullopt},
      {"--1", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<MetricValue> value = parseMetricValue(c.text);
    EXPECT_EQ(value.has_value(), c.number) << c.text;
    if (value) {
      EXPECT_EQ(value->exact, c.exact) << c.text;
    }
  }
}

TEST(MetricValueTest, WholeNumbersAgreeWithWideArithmetic) {
  // Mantissas and exponents around the limits, against 128-bit arithmetic.
  const char* mantissas[] = {"1",
                             "9",
                             "4096",
                             "9.007199254740992",
                             "9.007199254740993",
                             "1.5",
                             "12.3456",
                             "900719925474099.2",
                             "0.000001",
                             "123456789012345678"};
  for (const char* mantissa : mantissas) {
    // The range reaches both sides of the limits: 9.007199254740992 is a fraction at e14, exactly
    // 2^53 at e15 and too large at e16.
    for (int exponent = -20; exponent <= 20; ++exponent) {
      const std::string text = std::string(mantissa) + "e" + std::to_string(exponent);
      const std::optional<MetricValue> value = parseMetricValue(text);
      // Asserted, not expected, because the next line dereferences the value.
      ASSERT_TRUE(value.has_value()) << text;
      EXPECT_EQ(value->exact, reference(mantissa, exponent)) << text;
    }
  }
}

TEST(MetricsTextTest, ReadsSamplesLabelsAndComments) {
  const std::string text =
      "# HELP node_filesystem_size_bytes Filesystem size in bytes \\\\ with \\n escapes.\n"
      "# TYPE node_filesystem_size_bytes gauge\n"
      "# any other comment, even # TYPE inside\n"
      "#TYPE_is_no_keyword\n"
      "\n"
      "   \t\n"
      "node_filesystem_size_bytes{device=\"/dev/vda\",fstype=\"ext4\",mountpoint=\"/\"} "
      "2.70553174016e+11\n"
      "node_filesystem_size_bytes{ device = \"a\\\\b\\\"c\\nd\" , mountpoint=\"/x y\", } 1 "
      "1700000000000\n"
      "node_filesystem_size_bytes{} 5 -12\n"
      "node_filesystem_size_bytes 7\n"
      "other_metric{mountpoint=\"/\"} 3\n"
      "node_filesystem_avail_bytes{mountpoint=\"/ünïcode\"}\t+Inf\t\n";
  const MetricsParse parse = parseMetricsText(text, "node_filesystem_");
  // These two assertions stop the test before the indexing below could run past the samples. Five
  // of the six remain, as other_metric lacks the prefix.
  ASSERT_EQ(parse.errorLine, 0u) << parse.error;
  ASSERT_EQ(parse.samples.size(), 5u);
  EXPECT_EQ(parse.samples[0].label("device"), "/dev/vda");
  EXPECT_EQ(parse.samples[0].label("mountpoint"), "/");
  EXPECT_EQ(parse.samples[0].value.exact, 270553174016u);
  EXPECT_EQ(parse.samples[0].line, 7u);
  EXPECT_EQ(parse.samples[1].label("device"), "a\\b\"c\nd");
  EXPECT_EQ(parse.samples[1].label("mountpoint"), "/x y");
  EXPECT_EQ(parse.samples[1].label("missing"), "");
  // Empty braces count as no labels, and the negative timestamp after the value is accepted.
  EXPECT_EQ(parse.samples[2].labels.size(), 0u);
  EXPECT_EQ(parse.samples[2].value.exact, 5u);
  EXPECT_EQ(parse.samples[3].value.exact, 7u);
  EXPECT_EQ(parse.samples[4].label("mountpoint"), "/ünïcode");
  // +Inf is a valid number, so the sample is kept, only without an exact value.
  EXPECT_FALSE(parse.samples[4].value.exact.has_value());
}

TEST(MetricsTextTest, RefusesMalformedTextAtItsLine) {
  struct Case {
    std::string text;
    std::size_t line;
    const char* error;  // a part of the reason
  };
  const Case cases[] = {
      {"a 1\nb 2", 2, "no line feed"},  // cut inside the last line
      {"a{x=\"1\"", 1, "no line feed"},
      {"a 1\n<html><body>Not found</body></html>\n", 2, "metric name"},
      {"a{x=\"1\"} 1\na{x=\"1} 2\n", 2, "not closed"},
      {"a{x=\"\\t\"} 1\n", 1, "escape"},
      {"a{x=\"\\", 1, "no line feed"},
      {"a{x=\"\\\n", 1, "not closed"},
      {"a{x=1} 1\n", 1, "'\"'"},
      {"a{x=\"1\" y=\"2\"} 1\n", 1, "','"},
      {"a{x=\"1\",x=\"2\"} 1\n", 1, "twice"},
      {"a{1x=\"1\"} 1\n", 1, "label name"},
      {"a{x=\"1\"}\n", 1, "without a value"},
      {"a{x=\"1\"} \n", 1, "without a value"},
      {"a{x=\"1\"}{y=\"2\"} 1\n", 1, "not a number"},
      {"a{__name__=\"b\"} 1\n", 1, "reserved"},
      {"a\n", 1, "without a value"},
      {"a 1 2 3\n", 1, "after the value"},
      {"a one\n", 1, "not a number"},
      {"a 1 1.5\n", 1, "timestamp"},
      {"1a 1\n", 1, "metric name"},
      {"a-b 1\n", 1, "not a number"},
      // A NUL byte is refused wherever the format has no room for it: in a name, a value, a
      // timestamp, between the parts of a line.
      {std::string("a 1\na\0 1\n", 10), 2, "NUL"},
      {bytes("a 1\0\n"), 1, "NUL"},
      {bytes("a 1 5\0\n"), 1, "NUL"},
      {bytes("a{x=\"1\"\0} 1\n"), 1, "NUL"},
      {bytes("\0a 1\n"), 1, "NUL"},
      {bytes("# TYPE a\0 gauge\n"), 1, "NUL"},
      {"a{x=\"\xff\"} 1\n", 1, "UTF-8"},
      {"a{x=\"\xc0\xaf\"} 1\n", 1, "UTF-8"},
      {"# TYPE a gauge\n# TYPE a counter\na 1\n", 2, "second TYPE"},
      {"# HELP a one\n# HELP a two\n", 2, "second HELP"},
      {"a 1\n# TYPE a gauge\n", 2, "after the metric's samples"},
      {"# HELP a one\n# HELP a\n# HELP a two\n", 3, "second HELP"},
      {"# TYPE a\n# TYPE a gauge\n# TYPE a counter\n", 3, "second TYPE"},
      {"# TYPE a meter\n", 1, "unknown type"},
      {"# TYPE a info\n", 1, "unknown type"},
      {"# TYPE a gauge histogram\n", 1, "after the type"},
      {"# TYPE a gauge-histogram\n", 1, "unknown type"},
      {"# TYPE a gauge extra\n", 1, "after the type"},
      {"# TYPE a{x} gauge\n", 1, "blank after the metric name"},
      {"# HELP a{x} text\n", 1, "blank after the metric name"},
      {"# HELP 1a text\n", 1, "metric name"},
      {"# HELP a bad \\t escape\n", 1, "escape"},
      {"# HELP a ends in \\\n", 1, "escape"},
      {"a 1\r\n", 1, "not a number"},
  };
  for (const Case& c : cases) {
    const MetricsParse parse = parseMetricsText(c.text);
    EXPECT_EQ(parse.errorLine, c.line) << c.text;
    EXPECT_NE(parse.error.find(c.error), std::string::npos) << c.text << " -> " << parse.error;
    EXPECT_TRUE(parse.samples.empty()) << c.text;
  }
}

TEST(MetricsTextTest, AcceptsWhatOtherWritersOfTheFormatWrite) {
  // Pages the format allows though a node exporter never writes them so: each is read, and
  // its one sample (if any) is the one expected.
  struct Case {
    std::string text;
    const char* value;  // the sample's value exactly; nullptr: the page has no sample
    const char* label;  // the value of its label "a"
  };
  const Case cases[] = {
      {"m{a=\"b\"}1\n", "1", "b"},
      {"m{a=\"b\"}4096 1700000000000\n", "4096", "b"},
      {"m{a=\"b\",}\t7\n", "7", "b"},
      {"m{}2\n", "2", ""},
      {"m {a=\"b\"}3\n", "3", "b"},
      // HELP and TYPE lines that stop after the name (or after a blank) give it nothing, so
      // they may come again and a real one may follow.
      {"# HELP m\n# HELP m\nm{a=\"x\"} 1\n", "1", "x"},
      {"# HELP m \n# HELP m\t\n# HELP m text\nm 1\n", "1", ""},
      {"# TYPE m\n# TYPE m gauge\nm 1\n# TYPE m\n", "1", ""},
      {"# TYPE m \nm 5\n", "5", ""},
      {"# HELP \n# TYPE \t\n", nullptr, ""},
      {"# HELP m a \\\"quoted\\\" word, a \\\\ and a \\n\nm 1\n", "1", ""},
      // Type names in any case, and both spellings of the gauge histogram.
      {"# TYPE m COUNTER\nm 1\n", "1", ""},
      {"# TYPE m Gauge\nm 1\n", "1", ""},
      {"# TYPE m gaugehistogram\nm 1\n", "1", ""},
      {"# TYPE m gauge_histogram\nm 1\n", "1", ""},
      {"# TYPE m GAUGE_HISTOGRAM\nm 1\n", "1", ""},
      {"# TYPE m Summary\n# TYPE n HISTOGRAM\n# TYPE o unTyped\nm 1\n", "1", ""},
      // NUL bytes in label values, HELP texts and comments.
      {bytes("m{a=\"x\0y\"} 1\n"), "1", "x"},
      {bytes("# HELP m nul \0 inside\nm 1\n"), "1", ""},
      {bytes("# a comment \0 with a NUL\n#\0\nm 1\n"), "1", ""},
  };
  for (const Case& c : cases) {
    const MetricsParse parse = parseMetricsText(c.text);
    ASSERT_EQ(parse.errorLine, 0u) << c.text << " -> " << parse.error;
    if (c.value == nullptr) {
      EXPECT_TRUE(parse.samples.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(parse.samples.size(), 1u) << c.text;
    const MetricSample& sample = parse.samples[0];
    EXPECT_EQ(sample.name, "m") << c.text;
    EXPECT_EQ(sample.value.exact, parseMetricValue(c.value)->exact) << c.text;
    EXPECT_EQ(sample.label("a").substr(0, 1), std::string(c.label).substr(0, 1)) << c.text;
  }
  // The NUL byte stays in the label value, as any other byte does.
  const std::string nulText = bytes("m{a=\"x\0y\"} 1\n");
  const MetricsParse nul = parseMetricsText(nulText);
  ASSERT_EQ(nul.samples.size(), 1u);
  EXPECT_EQ(nul.samples[0].label("a"), bytes("x\0y"));
}

TEST(MetricsTextTest, LabelNamesLikeThoseOfTheLineBeforeAreReadAsWritten) {
  // The second line's label names are near those of the first: longer, shorter, swapped,
  // beyond sixteen bytes, with blanks, under another metric; each is read as written.
  struct Case {
    std::string text;
    const char* names;  // the second sample's label names, joined by commas
  };
  const Case cases[] = {
      {"m{device=\"a\",fstype=\"b\"} 1\nm{devices=\"a\",fstype=\"b\"} 2\n", "devices,fstype"},
      {"m{device=\"a\",fstype=\"b\"} 1\nm{devic=\"a\",fstype=\"b\"} 2\n", "devic,fstype"},
      {"m{device=\"a\",fstype=\"b\"} 1\nm{device=\"a\",fstype2=\"b\"} 2\n", "device,fstype2"},
      {"m{abcdefghijklmnop=\"a\"} 1\nm{abcdefghijklmnopq=\"a\"} 2\n", "abcdefghijklmnopq"},
      {"m{abcdefghijklmnopq=\"a\"} 1\nm{abcdefghijklmnop=\"a\"} 2\n", "abcdefghijklmnop"},
      {"m{abcdefghijklmnopq=\"a\"} 1\nm{abcdefghijklmnopq=\"a\"} 2\n", "abcdefghijklmnopq"},
      {"m{abcdefghijklmnop=\"a\"} 1\nm{abcdefghijklmnoq=\"a\"} 2\n", "abcdefghijklmnoq"},
      {"m{alpha=\"1\",beta=\"2\"} 1\nm{beta=\"1\",alpha=\"2\"} 2\n", "beta,alpha"},
      {"m{alpha=\"1\",beta=\"2\"} 1\nm{ alpha = \"1\" , beta=\"2\"} 2\n", "alpha,beta"},
      {"m{alpha=\"1\",beta=\"2\"} 1\nm{beta=\"2\"} 2\n", "beta"},
      {"m{alpha=\"1\",beta=\"2\"} 1\nm{alpha=\"1\",beta=\"2\",gamma=\"3\"} 2\n",
       "alpha,beta,gamma"},
      {"m{mountpoint=\"/\"} 1\nn{mountpoint=\"/\"} 2\n", "mountpoint"},
      {"m{a1=\"1\",a2=\"1\",a3=\"1\",a4=\"1\",a5=\"1\",a6=\"1\",a7=\"1\",a8=\"1\",a9=\"1\"} 1\n"
       "m{a1=\"1\",a2=\"1\",a3=\"1\",a4=\"1\",a5=\"1\",a6=\"1\",a7=\"1\",a8=\"1\",b9=\"1\"} 2\n",
       "a1,a2,a3,a4,a5,a6,a7,a8,b9"},
  };
  for (const Case& c : cases) {
    const MetricsParse parse = parseMetricsText(c.text);
    ASSERT_EQ(parse.errorLine, 0u) << c.text << " -> " << parse.error;
    ASSERT_EQ(parse.samples.size(), 2u) << c.text;
    std::string names;
    forEachLabel(parse.samples[1].labels, [&](std::string_view name, std::string_view) {
      names += (names.empty() ? "" : ",") + std::string(name);
      return false;
    });
    EXPECT_EQ(names, c.names) << c.text;
  }
  // Faults in the second line's label names are found there as in a first line.
  struct Fault {
    std::string text;
    const char* error;
  };
  const Fault faults[] = {
      {"m{device=\"a\"} 1\nm{device=\"a\",device=\"b\"} 2\n", "twice"},
      {"m{alpha=\"1\",beta=\"2\"} 1\nm{alpha=\"1\",alpha=\"2\"} 2\n", "twice"},
      {"m{device=\"a\"} 1\nm{device-=\"a\"} 2\n", "'='"},
      {"m{abcdefghijklmnop=\"a\"} 1\nm{abcdefghijklmnop-=\"a\"} 2\n", "'='"},
      {"m{alpha=\"1\"} 1\nm{alpha=\"1\",__name__=\"x\"} 2\n", "reserved"},
      {"m{alpha=\"1\",beta=\"2\"} 1\nm{alpha=\"1\",1beta=\"2\"} 2\n", "label name"},
  };
  for (const Fault& f : faults) {
    const MetricsParse parse = parseMetricsText(f.text);
    EXPECT_EQ(parse.errorLine, 2u) << f.text;
    EXPECT_NE(parse.error.find(f.error), std::string::npos) << f.text << " -> " << parse.error;
  }
}

TEST(MetricsTextTest, KeepsOnlyTheNamedSeriesAsViewsIntoTheText) {
  const std::string text =
      "# TYPE node_filesystem_size_bytes gauge\n"
      "node_filesystem_size_bytes{mountpoint=\"/\"} 8192\n"
      "node_filesystem_files{mountpoint=\"/\"} 12\n"
      "node_filesystem_avail_bytes{mountpoint=\"/a\\\\b\"} 4096\n"
      "node_load1 0.5\n";
  const MetricsParse parse = parseMetricsText(
      text,
      std::vector<std::string_view>{"node_filesystem_size_bytes", "node_filesystem_avail_bytes"});
  ASSERT_EQ(parse.errorLine, 0u) << parse.error;
  ASSERT_EQ(parse.samples.size(), 2u);
  EXPECT_EQ(parse.samples[0].value.exact, 8192u);
  EXPECT_EQ(parse.samples[1].line, 4u);
  EXPECT_EQ(parse.samples[1].label("mountpoint"), "/a\\b");
  std::string_view raw;
  ASSERT_TRUE(parse.samples[1].rawLabel("mountpoint", raw));
  EXPECT_EQ(raw, "/a\\\\b");
  EXPECT_FALSE(parse.samples[1].rawLabel("device", raw));
  // What a sample holds points into the text it was read from: nothing of it is copied.
  for (const MetricSample& sample : parse.samples) {
    EXPECT_GE(sample.name.data(), text.data());
    EXPECT_LE(sample.labels.data() + sample.labels.size(), text.data() + text.size());
  }
  // A fault after the kept samples still refuses the whole text.
  EXPECT_EQ(
      parseMetricsText(text + "bad line\n", std::vector<std::string_view>{"node_load1"}).errorLine,
      6u);
}

TEST(MetricsTextTest, ReadAsItArrivesAsWhole) {
  // A stream fed the text in pieces, cut anywhere (within a line, a label value, an escape,
  // a UTF-8 sequence), gives what reading it whole gives: samples, values, lines and faults.
  const std::vector<std::string> texts = {
      "# HELP node_filesystem_size_bytes Size.\n# TYPE node_filesystem_size_bytes gauge\n"
      "node_filesystem_size_bytes{device=\"/dev/sda1\",mountpoint=\"/\"} 1.048576e+06\n"
      "node_filesystem_size_bytes{device=\"a\\\\b\",mountpoint=\"/m\\\"\xc3\xa9\"} 4096\n"
      "go_goroutines 9\n\n  node_filesystem_avail_bytes{mountpoint=\"/\"} 2048 17\n",
      "node_filesystem_size_bytes{mountpoint=\"/\"} 1\nnode_filesystem_size_bytes 2",
      "node_filesystem_size_bytes 1\n# TYPE node_filesystem_size_bytes gauge\n",
      "node_filesystem_avail_bytes{mountpoint=\"/\"} 1\nnode_filesystem_avail_bytes{x=\"\xff\"} "
      "2\n",
      "",
      "\n\n",
  };
  const std::vector<std::string_view> keep = {"node_filesystem_size_bytes",
                                              "node_filesystem_avail_bytes"};
  for (const std::string& text : texts) {
    const MetricsParse whole = parseMetricsText(text, keep);
    for (std::size_t step = 1; step <= text.size() + 1; ++step) {
      MetricsStream stream(keep, text.size());
      for (std::size_t fed = 0; fed < text.size(); fed += step) {
        stream.feed(std::string_view(text).substr(0, fed));
      }
      const MetricsParse parse = stream.finish(text);
      const std::string where = text.substr(0, 40) + " in pieces of " + std::to_string(step);
      EXPECT_EQ(parse.errorLine, whole.errorLine) << where;
      EXPECT_EQ(parse.error, whole.error) << where;
      ASSERT_EQ(parse.samples.size(), whole.samples.size()) << where;
      for (std::size_t i = 0; i < whole.samples.size(); ++i) {
        EXPECT_EQ(parse.samples[i].name, whole.samples[i].name) << where;
        EXPECT_EQ(parse.samples[i].labels, whole.samples[i].labels) << where;
        EXPECT_EQ(parse.samples[i].labels.data(), whole.samples[i].labels.data()) << where;
        EXPECT_EQ(parse.samples[i].value.exact, whole.samples[i].value.exact) << where;
        EXPECT_EQ(parse.samples[i].line, whole.samples[i].line) << where;
      }
    }
  }
}

TEST(MetricsTextTest, ReadInPartsAsWhole) {
  // A reader given the text in parts, cut at every byte (within a line, a label value, an
  // escape, a UTF-8 sequence, a comment, before and after a line feed) and in pieces of every
  // size, gives what reading it whole gives: the samples kept (with the place of their name),
  // their values and lines, and the fault at its line. The parts are gone once fed: what was
  // kept was taken while it was shown.
  const std::vector<std::string> texts = {
      "# HELP node_filesystem_size_bytes Size.\n# TYPE node_filesystem_size_bytes gauge\n"
      "node_filesystem_size_bytes{device=\"/dev/sda1\",mountpoint=\"/\"} 1.048576e+06\n"
      "node_filesystem_size_bytes{device=\"a\\\\b\",mountpoint=\"/m\\\"\xc3\xa9\"} 4096\n"
      "go_goroutines 9\n\n  node_filesystem_avail_bytes{mountpoint=\"/\"} 2048 17\n"
      "node_filesystem_avail_bytes{mountpoint=\"/m\"} NaN\n",
      // A fault at a line a part cuts, and a last line without its line feed.
      "node_filesystem_size_bytes{mountpoint=\"/\"} 1\nnode_filesystem_size_bytes 2",
      "node_filesystem_size_bytes{mountpoint=\"/\"} 1\nnode_filesystem_avail_bytes{a=\"\\x\"} 2\n",
      // What a name's lines say holds after the lines are gone: a TYPE after its samples, a
      // second HELP, in series kept and not.
      "node_filesystem_size_bytes 1\n# TYPE node_filesystem_size_bytes gauge\n",
      "go_goroutines 1\nnode_load1 2\n# TYPE go_goroutines gauge\n",
      "# HELP go_goroutines a\n# HELP node_load1 b\n# HELP go_goroutines c\n",
      "node_filesystem_avail_bytes{mountpoint=\"/\"} 1\nnode_filesystem_avail_bytes{x=\"\xff\"} "
      "2\n",
      "node_filesystem_avail_bytes{mountpoint=\"/\"} "
      "1\nnode_filesystem_avail_bytes{mountpoint=\"/\"} "
      "1 2 3\n",
      "",
      "\n\n",
      "# only a comment",
  };
  const std::vector<std::string_view> keep = {"node_filesystem_size_bytes",
                                              "node_filesystem_avail_bytes"};
  struct Kept {
    std::size_t which;
    std::string name;
    std::string labels;
    std::optional<std::uint64_t> exact;
    std::size_t line;
    bool operator==(const Kept&) const = default;
  };
  const auto record = [&](std::vector<Kept>& kept) {
    return [&kept](std::size_t which, const MetricSample& sample) {
      kept.push_back(Kept{which, std::string(sample.name), std::string(sample.labels),
                          sample.value.exact, sample.line});
    };
  };
  for (const std::string& text : texts) {
    const MetricsParse whole = parseMetricsText(text, keep);
    std::vector<Kept> expected;
    if (whole.errorLine == 0) {
      for (const MetricSample& sample : whole.samples) {
        const std::size_t which = sample.name == keep[0] ? 0 : 1;
        expected.push_back(Kept{which, std::string(sample.name), std::string(sample.labels),
                                sample.value.exact, sample.line});
      }
    }
    // Two parts cut at every byte, and pieces of every size.
    std::vector<std::vector<std::string>> splits;
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      splits.push_back({text.substr(0, cut), text.substr(cut)});
    }
    for (std::size_t step = 1; step <= text.size(); ++step) {
      std::vector<std::string> pieces;
      for (std::size_t at = 0; at < text.size(); at += step)
        pieces.push_back(text.substr(at, step));
      splits.push_back(pieces);
    }
    for (const std::vector<std::string>& parts : splits) {
      std::vector<Kept> kept;
      MetricsPartReader reader(keep, record(kept));
      std::string where = text.substr(0, 40) + " in parts of";
      for (const std::string& part : parts) {
        where += " " + std::to_string(part.size());
        std::string gone = part;  // the part's bytes are overwritten once it is read
        reader.feed(gone);
        gone.assign(gone.size(), '?');
      }
      const MetricsParse parse = reader.finish();
      EXPECT_EQ(parse.errorLine, whole.errorLine) << where;
      EXPECT_EQ(parse.error, whole.error) << where;
      EXPECT_TRUE(parse.samples.empty()) << where;
      EXPECT_EQ(reader.stopped(), whole.errorLine != 0) << where;
      // A refused text's samples may have been shown before the fault: none counts.
      if (whole.errorLine == 0) {
        EXPECT_EQ(kept, expected) << where;
      }
    }
  }
}

TEST(MetricsTextTest, EmptyTextAndCommentsOnlyAreRead) {
  EXPECT_EQ(parseMetricsText("").errorLine, 0u);
  // A bare "# HELP" or "# TYPE" without a name passes as a plain comment, whereas "# TYPE a" is
  // refused for its missing type.
  EXPECT_EQ(parseMetricsText("# HELP\n# TYPE\n# EOF\n").errorLine, 0u);
}

}  // namespace
}  // namespace volsum::machine
