// volsum-fetch: the HTTP client of a remote machine (VOLSUM_MACHINE=http://server:9100/metrics).
// The TLS and HTTP libraries stay out of the programs (the static build cannot link them, and
// the shared programs would load them at every start), so they run this helper: it reads the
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
//   [fixed TEXT\n]                     TEXT the library's or the server's own words on it, and
//                                      the library's fixed text for the failure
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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/clean_text.h"

namespace {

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

/// How the content codings of the answer are being undone: Whole (so far), or why not;
/// Unwritten: what was undone could not be written out.
enum class Undone { Whole, Cut, Damaged, TooLarge, Unwritten };

/// True when data begins with a zlib header (RFC 1950): "deflate" is that wrapper by the
/// standard, while some servers send the bare stream.
bool zlibWrapped(std::string_view data) {
  if (data.size() < 2) return false;
  const auto first = static_cast<unsigned char>(data[0]);
  const auto second = static_cast<unsigned char>(data[1]);
  return (first & 0x0f) == Z_DEFLATED && (first * 256u + second) % 31u == 0;
}

/// Undoes one gzip (one member or several in a row) or deflate coding as its bytes arrive,
/// handing what it undoes on as it comes. Whole only when every stream reached its end, the
/// gzip trailer's check included, and nothing follows the last one.
class Inflater {
 public:
  Inflater(bool gzip, std::size_t limit) : gzip_(gzip), limit_(limit) {}
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (started_) inflateEnd(&z_);
  }

  /// The next bytes of the stream; pass(data, size) takes each piece undone and says how the
  /// rest went (Whole: well so far). Whole while the stream may still come whole.
  template <typename Pass>
  Undone feed(const char* data, std::size_t size, Pass&& pass) {
    if (!started_) {
      // A deflate stream's wrapper is told by its first two bytes.
      while (size > 0 && head_.size() < 2) {
        head_ += *data++;
        --size;
      }
      if (head_.size() < 2) return Undone::Whole;
      if (!start()) return Undone::Damaged;
      const Undone first = run(head_.data(), head_.size(), pass);
      if (first != Undone::Whole) return first;
    }
    return run(data, size, pass);
  }

  /// The stream has no more bytes: Whole when it ended (or had none at all).
  template <typename Pass>
  Undone finish(Pass&& pass) {
    if (!started_) {
      if (head_.empty()) return Undone::Whole;  // no body at all (an empty 404, say)
      if (!start()) return Undone::Damaged;
      const Undone last = run(head_.data(), head_.size(), pass);
      if (last != Undone::Whole) return last;
    }
    return ended_ ? Undone::Whole : Undone::Cut;
  }

 private:
  bool start() {
    started_ = true;
    const int windowBits = gzip_ ? 16 + MAX_WBITS : zlibWrapped(head_) ? MAX_WBITS : -MAX_WBITS;
    return inflateInit2(&z_, windowBits) == Z_OK;
  }

  template <typename Pass>
  Undone run(const char* data, std::size_t size, Pass&& pass) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(size);
    for (;;) {
      if (ended_) {
        if (z_.avail_in == 0) return Undone::Whole;
        // Bytes after the end: the next gzip member, or (deflate) damage.
        if (!gzip_ || inflateReset(&z_) != Z_OK) return Undone::Damaged;
        ended_ = false;
      }
      z_.next_out = buffer_;
      z_.avail_out = sizeof buffer_;
      const int status = inflate(&z_, Z_NO_FLUSH);
      const std::size_t produced = sizeof buffer_ - z_.avail_out;
      if (produced > limit_ - undone_) return Undone::TooLarge;
      undone_ += produced;
      if (produced > 0) {
        const Undone passed = pass(reinterpret_cast<const char*>(buffer_), produced);
        if (passed != Undone::Whole) return passed;
      }
      if (status == Z_STREAM_END) {
        ended_ = true;
        continue;
      }
      // It wants more input: what has come is undone.
      if (status == Z_BUF_ERROR) return z_.avail_in == 0 ? Undone::Whole : Undone::Cut;
      if (status != Z_OK) return Undone::Damaged;
      if (z_.avail_in == 0 && z_.avail_out != 0) return Undone::Whole;
    }
  }

  bool gzip_;
  std::size_t limit_;
  std::size_t undone_ = 0;  ///< bytes undone so far
  z_stream z_{};
  bool started_ = false;
  bool ended_ = false;
  std::string head_;  ///< the first bytes, until the stream can be started
  unsigned char buffer_[1 << 16];
};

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

/// Writes all of data to standard output; false when it cannot (the program that started the
/// helper is gone).
bool writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

/// A part's header: "data " (or "fail ") and ten digits of its length, and a line feed.
bool writeRecord(const char* word, std::size_t size) {
  char header[24];
  const int n = std::snprintf(header, sizeof header, "%s %010zu\n", word, size);
  return n == 16 && writeAll(header, 16);
}

/// The largest part written at once.
constexpr std::size_t kPartBytes = std::size_t{128} << 10;

/// One transfer: its body undone and written out in parts as it arrives.
struct Transfer {
  CURL* curl = nullptr;
  std::size_t limit = 0;
  std::size_t received = 0;  ///< bytes of the body as sent
  bool prepared = false;     ///< the codings were read (stages made)
  std::vector<std::string> codings;
  std::vector<std::unique_ptr<Inflater>> stages;  ///< the last coding applied first
  bool headWritten = false;
  std::string gathered;    ///< the next part, not yet written
  bool unwritten = false;  ///< standard output could not be written
  // A refusal met while receiving: the kind, and what it names.
  const char* refusal = nullptr;
  std::string refusalDetail;

  /// Reads the answer's codings and makes a stage for each; false (and a refusal) for one
  /// this helper does not undo.
  bool prepare() {
    prepared = true;
    codings = contentCodings(curl);
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
      const bool gzip = *it == "gzip" || *it == "x-gzip";
      if (!gzip && *it != "deflate") {
        refusal = "coding";
        refusalDetail = it->substr(0, 40);
        return false;
      }
      stages.push_back(std::make_unique<Inflater>(gzip, limit));
    }
    return true;
  }

  bool writeHead() {
    headWritten = true;
    long status = 0;
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    const std::string head =
        "ok " + std::to_string(status) + " " + oneLine(type != nullptr ? type : "") + "\n";
    return writeAll(head.data(), head.size());
  }

  /// A part of the body as the program takes it: gathered up to a size (the library hands
  /// the body on in small pieces), fewer rounds of writing and waking the program.
  Undone writePart(const char* data, std::size_t size) {
    if (gathered.capacity() == 0) gathered.reserve(kPartBytes);
    while (size > 0) {
      const std::size_t n = std::min(size, kPartBytes - gathered.size());
      gathered.append(data, n);
      data += n;
      size -= n;
      if (gathered.size() == kPartBytes && !flush()) return Undone::Unwritten;
    }
    return Undone::Whole;
  }

  /// Writes out what was gathered (the head first, once); false when it cannot.
  bool flush() {
    if ((!headWritten && !writeHead()) ||
        (!gathered.empty() &&
         (!writeRecord("data", gathered.size()) || !writeAll(gathered.data(), gathered.size())))) {
      unwritten = true;
      return false;
    }
    gathered.clear();
    return true;
  }

  /// Hands bytes to stage i (past the last: out as a part).
  Undone pass(std::size_t i, const char* data, std::size_t size) {
    if (i == stages.size()) return writePart(data, size);
    const Undone result = stages[i]->feed(
        data, size, [this, i](const char* d, std::size_t n) { return pass(i + 1, d, n); });
    noteRefusal(i, result);
    return result;
  }

  /// The end of the body: every stage must have reached its end.
  Undone finish() {
    for (std::size_t i = 0; i < stages.size(); ++i) {
      const Undone result =
          stages[i]->finish([this, i](const char* d, std::size_t n) { return pass(i + 1, d, n); });
      noteRefusal(i, result);
      if (result != Undone::Whole) return result;
    }
    return Undone::Whole;
  }

  /// The first refusal met stands (a later stage's comes first, as it was met first).
  void noteRefusal(std::size_t i, Undone result) {
    if (result == Undone::Whole || refusal != nullptr || unwritten) return;
    const std::string& coding = codings[codings.size() - 1 - i];
    switch (result) {
      case Undone::Cut:
        refusal = "cut-compressed";
        refusalDetail = coding;
        break;
      case Undone::Damaged:
        refusal = "damaged-compressed";
        refusalDetail = coding;
        break;
      case Undone::TooLarge:
        refusal = "too-large";
        break;
      case Undone::Whole:
      case Undone::Unwritten:
        break;
    }
  }

  /// A refusal as the program reads it: once a part of the body went out, after a fail
  /// record, so that what went before is not taken.
  int refuse(const char* kind, std::string_view detail = {}, const char* fixed = nullptr) {
    if (headWritten && !writeRecord("fail", 0)) return 1;
    return answerError(kind, detail, fixed);
  }
};

std::size_t takeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (n > t->limit - t->received) {
    t->refusal = "too-large";
    return 0;  // ends the transfer
  }
  t->received += n;
  if (!t->prepared && !t->prepare()) return 0;
  return t->pass(0, data, n) == Undone::Whole ? n : 0;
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
  Transfer transfer;
  transfer.curl = curl;
  transfer.limit = static_cast<std::size_t>(maxBytes);
  // The compressions asked for are undone here, not by the library, which takes a stream cut
  // short for a whole one.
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
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // Larger parts of a large body: fewer rounds of receiving, writing and waking the program.
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  long osErrno = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  int result = 0;
  if (transfer.unwritten) {
    result = 1;  // nobody reads the answer
  } else if (transfer.refusal != nullptr) {
    result = transfer.refuse(transfer.refusal, transfer.refusalDetail);
  } else if (code != CURLE_OK) {
    result = transfer.refuse(kindOf(code, osErrno, status), errors, curl_easy_strerror(code));
  } else if (!transfer.prepared && !transfer.prepare()) {
    result = transfer.refuse(transfer.refusal, transfer.refusalDetail);
  } else if (transfer.finish() != Undone::Whole) {
    result = transfer.unwritten ? 1 : transfer.refuse(transfer.refusal, transfer.refusalDetail);
  } else if (!transfer.flush() || !writeRecord("data", 0)) {
    result = 1;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return result;
}
