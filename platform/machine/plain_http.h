#pragma once
// The HTTP helper's own client for plain http: one GET over HTTP/1.1 on a socket of its own,
// redirects followed, the answer handed to a Transfer. Whatever it does not take (https, a
// proxy, a URL of a form it leaves alone) goes to the HTTP library instead, which is then
// loaded only for that.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace volsum::fetch {

/// A plain http URL in the parts this client uses.
struct PlainUrl {
  std::string userinfo;  ///< as written, "" when none
  std::string hostPort;  ///< as written: "server:9100", "[::1]"
  std::string host;      ///< as written: "server", "[::1]"
  std::string hostName;  ///< what the resolver is asked: "server", "::1"
  int port = 80;
  std::string path;   ///< "/metrics", its dot segments removed ("/" when the URL has none)
  std::string query;  ///< "?collect[]=filesystem", "" when none

  /// "[userinfo@]host[:port]".
  std::string authority() const;
  /// The Host header's value: the host, and the port when it is not 80.
  std::string hostHeader() const;
};

/// The URL in its parts; false when it is not one this client takes: another scheme, or any
/// form it leaves to the library (a byte outside printable ASCII, a second '@', a host that
/// is neither a plain name, a dotted IPv4 address nor a bracketed IPv6 one, a port that is not
/// 1-65535 written without leading zeros, an empty query, a NUL in the userinfo).
bool parsePlainUrl(std::string_view url, PlainUrl& parts);

/// The path with its "." and ".." segments worked out, as a URL's path is resolved.
std::string withoutDotSegments(std::string_view path);

/// The absolute URL a redirect's Location leads to from base (as written: it may be of any
/// scheme, or not one this client takes).
std::string resolveLocation(const PlainUrl& base, std::string_view location);

/// The lower-case scheme of an absolute URL, "" when it has none.
std::string schemeOf(std::string_view url);

/// The Authorization header's Basic credentials for userinfo ("user:password", each part
/// percent-decoded; no ':' is a user with an empty password).
std::string basicCredentials(std::string_view userinfo);

/// True when the environment names a proxy the library would use for an http URL (http_proxy,
/// all_proxy or ALL_PROXY set and not empty; the library reads HTTP_PROXY for no scheme).
bool proxyMayApply();

/// Fetches url, writing the helper's whole answer (see fetch_answer.h); the helper's exit
/// status. handOver: set (and nothing written) when a redirect leads to a URL this client
/// does not take: the library is then to fetch the URL from the start, redirects and all, so
/// that it follows them by its own rules.
int fetchPlain(PlainUrl url, std::chrono::steady_clock::time_point due, std::size_t limit,
               bool& handOver);

}  // namespace volsum::fetch
