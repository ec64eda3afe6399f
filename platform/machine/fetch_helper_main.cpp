// volsum-fetch: the HTTP client of a remote machine (VOLSUM_MACHINE=http://server:9100/metrics).
// The TLS and HTTP libraries stay out of the programs (the static build cannot link them, and
// the shared programs would load them at every start), so they run this helper: it reads the
// URL as one line from standard input (never from its arguments, which every user of the
// system can read, userinfo and all) and writes one answer to standard output:
//
//   ok STATUS CONTENT-TYPE\n<body>     the server answered (any status)
//   error KIND\n                       it did not, or the answer was unusable; KIND is one of
//   [detail TEXT\n]                    the words fetchUrl knows (see http_fetch.cpp), TEXT the
//   [fixed TEXT\n]                     library's or the server's own words on it, and the
//                                      library's fixed text for the failure
//
// The program that started it keeps standard input open while it waits: the helper ends with
// it (the parent-death signal), however that program ends.
//
// Arguments: the whole-request deadline in milliseconds and the largest body taken, in bytes
// (before and after undoing its compression). The program that started it keeps its own
// deadline and kills it when that passes.
#include <curl/curl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/clean_text.h"

namespace {

struct Body {
  std::string bytes;
  std::size_t limit = 0;
  bool tooLarge = false;
};

std::size_t takeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  if (body->bytes.size() + n > body->limit) {
    body->tooLarge = true;
    return 0;  // ends the transfer
  }
  body->bytes.append(data, n);
  return n;
}

/// A header or message of the HTTP library or the server as one line, never a control sequence.
std::string oneLine(std::string_view text) { return volsum::codepage::cleanSystemText(text); }

/// The error answer: a kind of failure, then what the library (or the server) said of it, and
/// the library's fixed text for it.
int answerError(const char* kind, std::string_view detail = {}, const char* fixed = nullptr) {
  std::printf("error %s\n", kind);
  if (!detail.empty()) std::printf("detail %s\n", oneLine(detail).c_str());
  if (fixed != nullptr && *fixed != '\0') std::printf("fixed %s\n", oneLine(fixed).c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

/// The kind of a failed transfer, as fetchUrl words it. status: the last answer's HTTP status
/// (0 when none had one).
const char* kindOf(CURLcode code, long osErrno, long status) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "timeout";
    case CURLE_FILESIZE_EXCEEDED:
      return "too-large";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "no-host";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "no-proxy-host";
    case CURLE_COULDNT_CONNECT:
      return osErrno == ECONNREFUSED ? "refused" : "unreachable";
    case CURLE_SSL_CONNECT_ERROR:
      return "tls";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return "certificate";
    case CURLE_SSL_CACERT_BADFILE:
      return "trust-store";
    case CURLE_PARTIAL_FILE:
      return "cut";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return "broken";
    case CURLE_GOT_NOTHING:
      return "empty";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return "not-http";
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The URL's own scheme was checked: a redirect's, or an answer without a status line
      // (what the library calls HTTP/0.9).
      if (status >= 300 && status <= 399) return "redirect-scheme";
      return status == 0 ? "not-http" : "other";
    case CURLE_TOO_MANY_REDIRECTS:
      return "redirects";
    case CURLE_URL_MALFORMAT:
      return "bad-url";
    default:
      return "other";
  }
}

/// How one content coding of the answer was undone.
enum class Undone { Whole, Cut, Damaged, TooLarge };

/// True when data begins with a zlib header (RFC 1950): "deflate" is that wrapper by the
/// standard, while some servers send the bare stream.
bool zlibWrapped(std::string_view data) {
  if (data.size() < 2) return false;
  const auto first = static_cast<unsigned char>(data[0]);
  const auto second = static_cast<unsigned char>(data[1]);
  return (first & 0x0f) == Z_DEFLATED && (first * 256u + second) % 31u == 0;
}

/// Undoes gzip (one member or several in a row) or deflate. Whole only when every stream
/// reached its end, the gzip trailer's check included, and nothing follows the last one.
Undone inflateAll(std::string_view in, bool gzip, std::size_t limit, std::string& out) {
  out.clear();
  if (in.empty()) return Undone::Whole;  // no body at all (a HEAD-like answer, an empty 404)
  z_stream z{};
  const int windowBits = gzip ? 16 + MAX_WBITS : zlibWrapped(in) ? MAX_WBITS : -MAX_WBITS;
  if (inflateInit2(&z, windowBits) != Z_OK) return Undone::Damaged;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::vector<unsigned char> buffer(1 << 16);
  Undone result = Undone::Cut;
  for (;;) {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = buffer.size() - z.avail_out;
    if (out.size() + produced > limit) {
      result = Undone::TooLarge;
      break;
    }
    out.append(reinterpret_cast<const char*>(buffer.data()), produced);
    if (status == Z_STREAM_END) {
      if (z.avail_in == 0) {
        result = Undone::Whole;
        break;
      }
      // Bytes after the end: the next gzip member, or (deflate) damage.
      if (!gzip || inflateReset(&z) != Z_OK) {
        result = Undone::Damaged;
        break;
      }
      continue;
    }
    if (status == Z_BUF_ERROR) break;  // it wants more input, and there is none: cut short
    if (status != Z_OK) {
      result = Undone::Damaged;
      break;
    }
  }
  inflateEnd(&z);
  return result;
}

std::string lowerTrimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string lower;
  for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

/// The content codings of the last answer, in the order the server applied them.
std::vector<std::string> contentCodings(CURL* curl) {
  std::vector<std::string> codings;
  curl_header* header = nullptr;
  std::size_t count = 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (curl_easy_header(curl, "Content-Encoding", i, CURLH_HEADER, -1, &header) != CURLHE_OK) {
      break;
    }
    count = header->amount;
    std::string_view value = header->value != nullptr ? header->value : "";
    for (;;) {
      const std::size_t comma = value.find(',');
      const std::string coding = lowerTrimmed(value.substr(0, comma));
      if (!coding.empty() && coding != "identity") codings.push_back(coding);
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
  }
  return codings;
}

/// Undoes the answer's content codings, the last applied first. An error answer written and
/// false when one cannot be undone whole.
bool undoCodings(const std::vector<std::string>& codings, std::size_t limit, std::string& body) {
  for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
    const bool gzip = *it == "gzip" || *it == "x-gzip";
    if (!gzip && *it != "deflate") {
      answerError("coding", it->substr(0, 40));
      return false;
    }
    std::string plain;
    switch (inflateAll(body, gzip, limit, plain)) {
      case Undone::Whole:
        body = std::move(plain);
        break;
      case Undone::Cut:
        answerError("cut-compressed", *it);
        return false;
      case Undone::Damaged:
        answerError("damaged-compressed", *it);
        return false;
      case Undone::TooLarge:
        answerError("too-large");
        return false;
    }
  }
  return true;
}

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
  if (argc != 3) {
    std::fprintf(stderr, "usage: volsum-fetch DEADLINE_MS MAX_BYTES < url\n");
    return 2;
  }
  const long deadlineMs = std::strtol(argv[1], nullptr, 10);
  const unsigned long long maxBytes = std::strtoull(argv[2], nullptr, 10);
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

  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return answerError("library");
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return answerError("library");
  char errors[CURL_ERROR_SIZE] = {};
  Body body;
  body.limit = static_cast<std::size_t>(maxBytes);
  // The compressions asked for are undone here, not by the library, which takes a stream cut
  // short for a whole one.
  // Reserved whole at once: pages not written cost nothing, and growing copies nothing.
  body.bytes.reserve(std::min<std::size_t>(body.limit, std::size_t{64} << 20));
  curl_slist* headers =
      curl_slist_append(nullptr, "Accept: text/plain;version=0.0.4;q=1.0, */*;q=0.1");
  headers = curl_slist_append(headers, "Accept-Encoding: gzip, deflate");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, lowerScheme.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, deadlineMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, deadlineMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "volsum");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  long osErrno = 0;
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  const std::string contentType = oneLine(type != nullptr ? type : "");
  int result = 0;
  if (body.tooLarge) {
    result = answerError("too-large");
  } else if (code != CURLE_OK) {
    result = answerError(kindOf(code, osErrno, status), errors, curl_easy_strerror(code));
  } else if (undoCodings(contentCodings(curl), body.limit, body.bytes)) {
    std::printf("ok %ld %s\n", status, contentType.c_str());
    std::fwrite(body.bytes.data(), 1, body.bytes.size(), stdout);
    result = std::fflush(stdout) == 0 ? 0 : 1;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return result;
}
