/*
 * Turns a prometheus+http(s) URL into query-API requests and the server's JSON replies into
 * samples. A parsed URL feeds the query builders, whose text is quoted for the query language
 * first and percent-encoded for the request address afterwards. The reply comes back through one
 * reader that serves both instant queries and series listings, and it ends in either samples or a
 * single refusal line. Nothing here performs a request or keeps state between calls, so callers
 * fetch the built addresses themselves and must check the error or ok field before using a result.
 */
#include "platform/machine/prometheus_query.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/machine/http_fetch.h"
#include "platform/machine/machine_file.h"
#include "platform/machine/system_text.h"

namespace volsum::machine {
namespace {

constexpr std::string_view kPrefix = "prometheus+";

}  // namespace

bool isPrometheusUrl(std::string_view text) {
  return startsWithNoCase(text, "prometheus+http://") ||
         startsWithNoCase(text, "prometheus+https://");
}

PrometheusUrl parsePrometheusUrl(std::string_view url) {
  PrometheusUrl parsed;
  std::string_view rest = url;
  if (isPrometheusUrl(rest)) rest.remove_prefix(kPrefix.size());
  // The fragment goes first, so a question mark after the # is not taken for the start of the
  // parameters.
  rest = rest.substr(0, rest.find('#'));
  const std::size_t question = rest.find('?');
  std::string_view base = rest.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  while (!base.empty() && base.back() == '/' && base.find("://") + 3 < base.size()) {
    base.remove_suffix(1);
  }
  parsed.server = std::string(base);
  // Filled before any check can return, so a message about a bad URL still has a text to show.
  parsed.shown = "prometheus+" + shownUrl(base) + "/";
  if (!isPrometheusUrl(url)) {
    parsed.error = "not a prometheus+http or prometheus+https URL";
    return parsed;
  }
  std::string_view params = query;
  while (!params.empty()) {
    const std::size_t amp = params.find('&');
    const std::string_view param = params.substr(0, amp);
    params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
    // Empty pieces from "&&" or a trailing "&" are tolerated.
    if (param.empty()) continue;
    const std::size_t equals = param.find('=');
    // Splitting at & and = comes before decoding, so an escaped separator stays part of the value:
    // "instance=a%26b" names the machine "a&b".
    const std::string name = percentDecoded(param.substr(0, equals));
    const std::string value =
        equals == std::string_view::npos ? std::string() : percentDecoded(param.substr(equals + 1));
    if (name == "instance") {
      // A repeated parameter overwrites the earlier one, and "instance" without a value leaves the
      // name empty, which means the whole fleet.
      parsed.instance = value;
    } else if (name == "job") {
      parsed.job = value;
    } else {
      parsed.error =
          "unknown parameter " + refusalQuote(name) + " (the URL takes instance= and job=)";
      return parsed;
    }
  }
  return parsed;
}

std::string queryString(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      // Four characters and the terminator fit: a line feed becomes \x0a. Bytes from 0x80 up take
      // the last branch unchanged, which keeps UTF-8 names intact.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string percentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and the shift below would index
    // outside the digits; unsigned, it gives %C3.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string machineMatchers(const PrometheusUrl& url) {
  // An empty instance would match only series lacking that label, so this is meant for a URL that
  // names a machine; fleetQuery serves the other case.
  std::string matchers = "instance=" + queryString(url.instance);
  if (!url.job.empty()) matchers += ",job=" + queryString(url.job);
  return matchers;
}

// The added scrape label is what keeps the timestamp in the result: "or" drops right-hand elements
// whose labels, metric name aside, already occur on the left, and timestamp(up) carries the same
// labels as up. The empty source label and empty pattern of label_replace match each other, so the
// label is set on every element.
std::string machineQuery(const PrometheusUrl& url) {
  const std::string matchers = machineMatchers(url);
  return "{__name__=~\"node_filesystem_(size|avail)_bytes|node_filesystem_device_error|up\"," +
         matchers + "} or label_replace(timestamp(up{" + matchers +
         "}),\"scrape\",\"time\",\"\",\"\")";
}

// Each of the three parts gets its own scrape value, or "or" would merge those with equal instance
// and job. last_over_time still counts series that went stale within five minutes, so a machine
// that just stopped answering keeps its volume count. Without a job the selectors become {}, which
// is valid after a metric name.
std::string fleetQuery(const PrometheusUrl& url) {
  const std::string job = url.job.empty() ? std::string() : "job=" + queryString(url.job);
  return "label_replace(count by (instance,job) "
         "(last_over_time(node_filesystem_size_bytes{" +
         job + "}[5m])),\"scrape\",\"volumes\",\"\",\"\") or label_replace(up{" + job +
         "},\"scrape\",\"up\",\"\",\"\") or label_replace(timestamp(up{" + job +
         "}),\"scrape\",\"time\",\"\",\"\")";
}

std::string queryUrl(const PrometheusUrl& url, std::string_view query) {
  return url.server + "/api/v1/query?query=" + percentEncoded(query);
}

std::string seriesUrl(const PrometheusUrl& url) {
  return url.server + "/api/v1/series?" + percentEncoded("match[]") + "=" +
         percentEncoded("up{" + machineMatchers(url) + "}");
}

const std::string& QuerySample::label(std::string_view name) const {
  // Static because a reference is returned; a local string would be gone by the time the caller
  // reads it.
  static const std::string none;
  for (const auto& [key, text] : labels) {
    if (key == name) return text;
  }
  return none;
}

namespace {

using Json = nlohmann::json;

/// The labels of an object of string values; false when it is no such object.
bool takeLabels(const Json& object, std::vector<std::pair<std::string, std::string>>& labels) {
  // On false, labels may already hold the entries read before the bad one, so the caller has to
  // discard them.
  if (!object.is_object()) return false;
  labels.reserve(object.size());
  for (const auto& [key, value] : object.items()) {
    if (!value.is_string()) return false;
    labels.emplace_back(key, value.get_ref<const std::string&>());
  }
  return true;
}

}  // namespace

QueryAnswer readQueryAnswer(const FetchAnswer& answer, bool series) {
  QueryAnswer read;
  // Clears samples gathered so far, so a refused answer never carries a partial list; warnings
  // already read are kept.
  const auto refuse = [&](std::string why) {
    read.ok = false;
    read.samples.clear();
    read.refusal = std::move(why);
    return read;
  };
  if (!answer.ok) return refuse(refusalQuote(answer.error, 4 * kRefusalQuoteBytes));
  const std::string httpWords = "the server answered HTTP " + std::to_string(answer.status);
  // No exceptions: a text that is no JSON is discarded; nesting is bounded by the answer's
  // size limit and read without recursion.
  const Json doc = Json::parse(answer.body, nullptr, false);
  // A body that is no JSON, such as a proxy's error page, is reported by its HTTP status when that
  // is an error, as this tells more than a parse failure.
  if (doc.is_discarded() || !doc.is_object()) {
    if (answer.status < 200 || answer.status > 299) return refuse(httpWords);
    return refuse("not a JSON answer of the query API");
  }
  const auto status = doc.find("status");
  if (status == doc.end() || !status->is_string()) {
    if (answer.status < 200 || answer.status > 299) return refuse(httpWords);
    return refuse("not an answer of the query API (no status)");
  }
  // Looked at before the HTTP status, because the API sends its error type and text as JSON along
  // with a 4xx or 5xx status.
  if (*status != "success") {
    std::string why = "the server refused the query";
    const auto type = doc.find("errorType");
    if (type != doc.end() && type->is_string()) {
      why += " (" + refusalQuote(type->get_ref<const std::string&>()) + ")";
    }
    const auto error = doc.find("error");
    if (error != doc.end() && error->is_string()) {
      why += ": " + refusalQuote(error->get_ref<const std::string&>(), 4 * kRefusalQuoteBytes);
    }
    return refuse(why);
  }
  if (answer.status < 200 || answer.status > 299) return refuse(httpWords);
  if (const auto warnings = doc.find("warnings"); warnings != doc.end()) {
    if (!warnings->is_array()) return refuse("the answer's warnings are no list");
    for (const Json& warning : *warnings) {
      if (!warning.is_string()) return refuse("the answer's warnings are no list of texts");
      read.warnings.push_back(
          refusalQuote(warning.get_ref<const std::string&>(), 4 * kRefusalQuoteBytes));
    }
  }
  const auto data = doc.find("data");
  if (data == doc.end()) return refuse("the answer has no data");
  if (series) {
    if (!data->is_array()) return refuse("the series answer's data is no list");
    read.samples.reserve(data->size());
    for (const Json& labels : *data) {
      // Labels are filled in place; if they turn out malformed, refuse removes the half-made
      // sample with the rest.
      QuerySample& sample = read.samples.emplace_back();
      if (!takeLabels(labels, sample.labels)) return refuse("a series is no set of labels");
    }
    read.ok = true;
    return read;
  }
  if (!data->is_object()) return refuse("the answer's data is no object");
  const auto type = data->find("resultType");
  if (type == data->end() || !type->is_string()) return refuse("the answer has no result type");
  if (*type != "vector") {
    return refuse("a result of type " + refusalQuote(type->get_ref<const std::string&>()) +
                  ", not a vector");
  }
  const auto result = data->find("result");
  if (result == data->end() || !result->is_array()) return refuse("the answer has no result list");
  // An empty result is a valid answer: ok becomes true with no samples.
  read.samples.reserve(result->size());
  for (const Json& element : *result) {
    if (!element.is_object()) return refuse("an element of the result is no object");
    QuerySample& sample = read.samples.emplace_back();
    const auto metric = element.find("metric");
    if (metric == element.end() || !takeLabels(*metric, sample.labels)) {
      return refuse("an element of the result has no labels");
    }
    const auto value = element.find("value");
    // The order matters: the size is checked before the two elements are indexed.
    if (value == element.end() || !value->is_array() || value->size() != 2 ||
        !(*value)[0].is_number() || !(*value)[1].is_string()) {
      // A histogram sample ("histogram") or anything else is not a figure read here.
      return refuse("an element of the result has no [time, \"value\"] pair");
    }
    sample.time = (*value)[0].get<double>();
    if (!std::isfinite(sample.time)) return refuse("an element of the result has no valid time");
    // Kept as text, since the API sends values as strings and they may be "NaN" or "+Inf".
    sample.value = (*value)[1].get_ref<const std::string&>();
  }
  read.ok = true;
  return read;
}

std::string ageText(double seconds) {
  // Written as a negation so that NaN, which fails every comparison, also becomes 0.
  if (!(seconds > 0)) seconds = 0;
  // Rounds to whole seconds before choosing the unit, so 119.5 shows as "2 min", not "120 s". The
  // cap keeps huge or infinite ages within long long for the casts below.
  const double whole = std::min(std::floor(seconds + 0.5), 1e15);
  if (whole < 120) return std::to_string(static_cast<long long>(whole)) + " s";
  // Units change at two of the next one and the division truncates: 7199 gives "119 min" and 7200
  // gives "2 h", so "1 h" or "1 days" cannot appear.
  if (whole < 2 * 3600) return std::to_string(static_cast<long long>(whole / 60)) + " min";
  if (whole < 2 * 86400) return std::to_string(static_cast<long long>(whole / 3600)) + " h";
  return std::to_string(static_cast<long long>(whole / 86400)) + " days";
}

}  // namespace volsum::machine
