#pragma once
// Fetching a URL from within the deadline, through the volsum-fetch helper (the HTTP and TLS
// libraries live there; see fetch_helper_main.cpp). Also how a URL is shown: never with the
// userinfo it may carry.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/machine/percent_text.h"

namespace volsum::machine {

/// True for a text that names a remote machine: it begins with http:// or https:// (any case).
bool isHttpUrl(std::string_view text);

/// Whether text begins with prefix (lower-case ASCII), in any case.
bool startsWithNoCase(std::string_view text, std::string_view prefix);

/// The URL as messages show it: scheme, host, port and path; the userinfo (user:password@),
/// the query and the fragment left out, control characters replaced.
std::string shownUrl(std::string_view url);

/// The machine a URL names, as the desktop line and drivemap show it: "server:9100", the host
/// and the port as written (no userinfo).
std::string machineName(std::string_view url);

struct FetchAnswer {
  bool ok = false;          ///< the server answered: status, contentType and body are set
  long status = 0;          ///< HTTP status
  std::string contentType;  ///< as the server gave it ("" when none)
  std::string body;
  std::string error;  ///< !ok: why, one short line (no userinfo, no control characters)
};

/// Sees the body of an answer as it arrives: all of it so far, each time more has come. Its
/// bytes stay where they are (the room for maxBytes is taken at once) until fetchUrl returns,
/// in the answer's body; views into it stay good that long, and longer in the body. What
/// was seen is no answer until fetchUrl says so: the body may yet be refused.
using BodySeen = std::function<void(std::string_view body)>;

/// Asks url once, giving up at the deadline (connection and answer together); an answer of
/// more than maxBytes is an error. helper: the volsum-fetch program (fetchHelperPath()).
/// seen, when given, is shown the body as it arrives.
FetchAnswer fetchUrl(const std::string& url, std::chrono::milliseconds deadline,
                     std::size_t maxBytes, const std::string& helper, const BodySeen& seen = {});

/// Sees the body of an answer in parts as it arrives: each byte once, in order, in parts cut
/// anywhere; a part's view holds during that call alone. What was seen is no answer until
/// fetchUrlInParts says so: the body may yet be refused.
using BodyPart = std::function<void(std::string_view part)>;

/// fetchUrl, the body shown to part as it arrives and never held: the answer's body is empty.
FetchAnswer fetchUrlInParts(const std::string& url, std::chrono::milliseconds deadline,
                            std::size_t maxBytes, const std::string& helper, const BodyPart& part);

/// Where volsum-fetch is: beside the running program (a build tree), else in
/// ../libexec/volsum/ from it (an installed tree). "" when in neither.
std::string fetchHelperPath();

}  // namespace volsum::machine
