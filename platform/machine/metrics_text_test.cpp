/*
 * Pins down what parseMetricValue and parseMetricsText accept, refuse and report. Single values go
 * through a table of spellings, then through a sweep of mantissas and exponents whose expected
 * results reference() works out by a second route. Whole texts go through one long well-formed
 * answer, a table of faulty texts checked by line and reason, and inputs without samples. The
 * tests share no state, so their order does not matter.
 */
#include "platform/machine/metrics_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace volsum::machine {
namespace {

// __extension__ keeps a pedantic build from warning about the non-standard 128-bit type.
__extension__ typedef unsigned __int128 Wide;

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
  // Two outcomes are kept apart: text that is no number yields no MetricValue, while a number
  // unusable as a byte count yields one with exact unset. Zero stays exact under a minus sign or a
  // huge exponent, since 0 times any power of ten is 0.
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
    // An unexpected nullopt has already been reported above; reading through it would be
    // undefined.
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
    // A std::string, because one case holds a NUL byte at which a plain C string would end.
    std::string text;
    std::size_t line;
    const char* error;  // a part of the reason
  };
  // A missing final line feed is the reason given even when the cut falls inside a label or an
  // escape.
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
      {"a{x=\"1\"}1\n", 1, "blank"},
      {"a{x=\"1\"}\n", 1, "blank"},
      {"a\n", 1, "without a value"},
      {"a 1 2 3\n", 1, "after the value"},
      {"a one\n", 1, "not a number"},
      {"a 1 1.5\n", 1, "timestamp"},
      {"1a 1\n", 1, "metric name"},
      {"a-b 1\n", 1, "not a number"},
      {std::string("a 1\na\0 1\n", 10), 2, "NUL"},
      {"a{x=\"\xff\"} 1\n", 1, "UTF-8"},
      {"a{x=\"\xc0\xaf\"} 1\n", 1, "UTF-8"},
      {"# TYPE a gauge\n# TYPE a counter\na 1\n", 2, "second TYPE"},
      {"# HELP a one\n# HELP a two\n", 2, "second HELP"},
      {"a 1\n# TYPE a gauge\n", 2, "after the metric's samples"},
      {"# TYPE a meter\n", 1, "unknown type"},
      {"# TYPE a\n", 1, "expected a type"},
      {"# TYPE a gauge extra\n", 1, "after the type"},
      {"# HELP a bad \\t escape\n", 1, "escape"},
      {"a 1\r\n", 1, "not a number"},
  };
  for (const Case& c : cases) {
    // No prefix is given, so no sample is filtered out and an empty result below comes from the
    // fault alone.
    const MetricsParse parse = parseMetricsText(c.text);
    EXPECT_EQ(parse.errorLine, c.line) << c.text;
    EXPECT_NE(parse.error.find(c.error), std::string::npos) << c.text << " -> " << parse.error;
    // Samples read before the fault are dropped too: "a 1\nb 2" has a good first line and still
    // yields none.
    EXPECT_TRUE(parse.samples.empty()) << c.text;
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
