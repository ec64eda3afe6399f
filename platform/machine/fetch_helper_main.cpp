// volsum-fetch: the HTTP client of a remote machine (VOLSUM_MACHINE=http://server:9100/metrics).
// The TLS and HTTP libraries stay out of the programs (the static build cannot link them, and
// the shared programs would load them at every start), so they run this helper. A plain http
// URL with no proxy to go through it fetches itself (plain_http.h); for https, a proxy, or a
// URL of a form its own client leaves alone it loads the HTTP library (library_http.h), which
// with its TLS and protocol libraries costs several milliseconds to load. It reads the
// URL as one line from standard input (never from its arguments, which every user of the
// system can read, userinfo and all) and writes one answer to standard output:
//
//   ok STATUS CONTENT-TYPE\n           the server answered (any status); its body follows as
//   data NNNNNNNNNN\n<N bytes>         it arrives, compression undone, in parts of N bytes each
//   ...                                (ten digits), until
//   data 0000000000\n                  the end: the body is whole, or
//   fail 0000000000\n                  it is refused after all (too large once undone, its
//   error KIND\n...                    compression cut short, the transfer broken off): the
//                                      parts before are no answer, the error lines say why
//   error KIND\n                       it did not answer, or the answer was unusable; KIND is
//   [detail TEXT\n]                    one of the words fetchUrl knows (see http_fetch.cpp),
//   [fixed TEXT\n]                     TEXT the library's (or the helper's own client's) words
//                                      on it, and its fixed text for the failure, which never
//                                      names what the URL holds
//
// The program that started it keeps standard input open while it waits: the helper ends with
// it (the parent-death signal), however that program ends.
//
// Arguments: the whole-request deadline in milliseconds and the largest body taken, in bytes
// (before and after undoing its compression). The program that started it keeps its own
// deadline and kills it when that passes.
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine/fetch_answer.h"
#include "platform/machine/library_http.h"
#include "platform/machine/plain_http.h"

namespace {

/// The URL, one line of standard input. The program that started the helper keeps the pipe
/// open while it waits.
std::string readUrl() {
  std::string url;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    url += c;
  }
  while (!url.empty() && url.back() == '\r') url.pop_back();
  return url;
}

/// True when the program that started the helper has ended: its end of the pipe is closed.
bool starterGone() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  char c = 0;
  return ::read(STDIN_FILENO, &c, 1) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace volsum::fetch;
  if (argc != 3) {
    std::fprintf(stderr, "usage: volsum-fetch DEADLINE_MS MAX_BYTES < url\n");
    return 2;
  }
  const long deadlineMs = std::strtol(argv[1], nullptr, 10);
  const unsigned long long maxBytes = std::strtoull(argv[2], nullptr, 10);
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  const std::string url = readUrl();
  // Ends with the program that started it, by whatever signal that one ends; one that is gone
  // already (before the signal was asked for) is seen by its closed pipe.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (starterGone()) return 1;
  if (deadlineMs <= 0 || maxBytes == 0) return answerError("arguments");

  // Only http and https, and a redirect keeps the scheme: an https URL is never answered
  // over plain http.
  const std::string scheme = url.substr(0, url.find(':'));
  std::string lowerScheme;
  for (const char c : scheme) lowerScheme += static_cast<char>(std::tolower(c));
  if (lowerScheme != "http" && lowerScheme != "https") return answerError("scheme");

  const auto limit = static_cast<std::size_t>(maxBytes);
  PlainUrl plain;
  if (lowerScheme == "http" && !proxyMayApply() && parsePlainUrl(url, plain)) {
    bool handOver = false;
    const int result = fetchPlain(plain, due, limit, handOver);
    if (!handOver) return result;
    // A redirect to a URL the helper's own client leaves alone: the library fetches it all
    // again, in the time that is left.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        due - std::chrono::steady_clock::now());
    return fetchWithLibrary(url, lowerScheme, std::max<long>(1, static_cast<long>(left.count())),
                            limit);
  }
  return fetchWithLibrary(url, lowerScheme, deadlineMs, limit);
}
