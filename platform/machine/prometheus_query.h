#pragma once
// A machine that a metrics server watches, asked through the server's query API
// (VOLSUM_MACHINE=prometheus+http://prom:9090/?instance=web1:9100): the URL form, the queries
// built from it (the machine's name and job encoded, never written into the query language as
// they stand) and the server's JSON answers read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine/http_fetch.h"

namespace volsum::machine {

/// True for a text that names a machine of a query server: it begins with prometheus+http://
/// or prometheus+https:// (any case).
bool isPrometheusUrl(std::string_view text);

/// What a prometheus+http(s) URL says.
struct PrometheusUrl {
  std::string server;    ///< "http://user:pw@prom:9090/prefix": the API is below it
  std::string instance;  ///< the machine, its %XX escapes undone; "" for the whole fleet
  std::string job;       ///< "" for any job
  std::string shown;     ///< "prometheus+http://prom:9090/prefix/": for messages (no userinfo)
  std::string error;     ///< "" when the URL is usable; else what is wrong, one short line
};
PrometheusUrl parsePrometheusUrl(std::string_view url);

/// A label value as a string of the query language: in double quotes, with backslash, quote
/// and every control byte escaped.
std::string queryString(std::string_view value);
/// text percent-encoded for a URL's query: every byte but letters, digits and -._~ as %XX.
std::string percentEncoded(std::string_view text);

/// The label matchers of a machine: instance="...", and job="..." when one is named.
std::string machineMatchers(const PrometheusUrl& url);
/// The one query of a Refresh: the three file-system series of the machine, its up series,
/// and the time of its last scrape (timestamp(up) with the label scrape="time").
std::string machineQuery(const PrometheusUrl& url);
/// The fleet: per instance and job, the number of size series within the last five minutes
/// (the label scrape="volumes"), up and the time of the last scrape.
std::string fleetQuery(const PrometheusUrl& url);
/// The instant-query URL of a query; the series URL asking whether the server holds any up
/// series of the machine at all (from the start of its storage).
std::string queryUrl(const PrometheusUrl& url, std::string_view query);
std::string seriesUrl(const PrometheusUrl& url);

/// One element of a vector (or, for the series API, a series without a value).
struct QuerySample {
  std::vector<std::pair<std::string, std::string>> labels;  ///< as the answer gives them
  std::string value;                                        ///< the value's text ("1", "NaN")
  double time = 0;  ///< the value's time, seconds since the epoch
  /// The value of a label, "" when the sample has none of that name.
  const std::string& label(std::string_view name) const;
};

/// A JSON answer of the query API (or the series API) read: the samples of a vector result
/// (or the series' labels), the server's warnings; or the one line refusing it.
struct QueryAnswer {
  bool ok = false;
  std::vector<QuerySample> samples;
  std::vector<std::string> warnings;
  std::string refusal;  ///< !ok: why, without the "machine ..." head
};
/// Reads an answer of the server: a success answer of status 2xx whose data is a vector
/// (series: a list of label sets). An error answer gives its error type and text in the
/// refusal, quoted; anything else (no JSON, another result type, a field of the wrong type)
/// is refused in words of the program's own.
QueryAnswer readQueryAnswer(const FetchAnswer& answer, bool series = false);

/// "12 s", "3 min", "2 h": an age in seconds as the programs show it (a negative one as 0 s).
std::string ageText(double seconds);

}  // namespace volsum::machine
