#pragma once
// The HTTP helper's transport for what its own plain-http client does not take (https, a
// proxy, a URL of another form): the system's HTTP library, loaded by name when first needed.

#include <cstddef>
#include <string>

namespace volsum::fetch {

/// The file name of the HTTP library the helper loads.
inline constexpr const char* kHttpLibrary = "libcurl.so.4";

/// Fetches url with the library, at most 5 redirects followed and each kept to scheme (lower
/// case), writing the helper's whole answer; the helper's exit status.
int fetchWithLibrary(const std::string& url, const std::string& scheme, long deadlineMs,
                     std::size_t limit);

}  // namespace volsum::fetch
