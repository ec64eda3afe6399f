#include "platform/machine/library_http.h"

// Only the library's types and constants are taken from its header: its calls are reached
// through the addresses the loaded library gives (the helper is not linked with it).
#include <curl/curl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/libraries/late_library.h"
#include "platform/machine/fetch_answer.h"

namespace volsum::fetch {
namespace {

/// The calls of the library the helper makes, of the types its header gives them (the
/// option and information calls are variadic, and called so).
struct Calls {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_global_cleanup) globalCleanup = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_setopt) setopt = nullptr;
  decltype(&curl_easy_getinfo) getinfo = nullptr;
  decltype(&curl_easy_perform) perform = nullptr;
  decltype(&curl_easy_strerror) strerror = nullptr;
  decltype(&curl_easy_header) header = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;

  /// Loads the library and finds every call; false when it is not there or lacks one.
  bool load() {
    void* library = volsum::libraries::openLibrary(kHttpLibrary);
    if (library == nullptr) return false;
    using volsum::libraries::findCall;
    if (findCall(library, "curl_global_init", globalInit) &&
        findCall(library, "curl_global_cleanup", globalCleanup) &&
        findCall(library, "curl_easy_init", easyInit) &&
        findCall(library, "curl_easy_cleanup", easyCleanup) &&
        findCall(library, "curl_easy_setopt", setopt) &&
        findCall(library, "curl_easy_getinfo", getinfo) &&
        findCall(library, "curl_easy_perform", perform) &&
        findCall(library, "curl_easy_strerror", strerror) &&
        findCall(library, "curl_easy_header", header) &&
        findCall(library, "curl_slist_append", slistAppend) &&
        findCall(library, "curl_slist_free_all", slistFreeAll)) {
      return true;
    }
    volsum::libraries::closeLibrary(library);
    return false;
  }
};

Calls calls;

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

/// What the library knows of the last answer once its body begins: status, type, codings.
void describeFromLibrary(Transfer& transfer, void* source) {
  CURL* curl = static_cast<CURL*>(source);
  long status = 0;
  char* type = nullptr;
  calls.getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  calls.getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  std::vector<std::string> codings;
  curl_header* header = nullptr;
  std::size_t count = 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (calls.header(curl, "Content-Encoding", i, CURLH_HEADER, -1, &header) != CURLHE_OK) break;
    count = header->amount;
    addCodings(header->value != nullptr ? header->value : "", codings);
  }
  transfer.describeAs(status, type != nullptr ? type : "", std::move(codings));
}

std::size_t takeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  return transfer->take(data, n) ? n : 0;  // 0 ends the transfer
}

}  // namespace

int fetchWithLibrary(const std::string& url, const std::string& scheme, long deadlineMs,
                     std::size_t limit) {
  if (!calls.load()) return answerError("library");
  if (calls.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return answerError("library");
  CURL* curl = calls.easyInit();
  if (curl == nullptr) return answerError("library");
  char errors[CURL_ERROR_SIZE] = {};
  Transfer transfer(limit);
  transfer.describe = describeFromLibrary;
  transfer.source = curl;
  // The compressions asked for are undone by the helper, not by the library, which takes a
  // stream cut short for a whole one.
  curl_slist* headers =
      calls.slistAppend(nullptr, "Accept: text/plain;version=0.0.4;q=1.0, */*;q=0.1");
  headers = calls.slistAppend(headers, "Accept-Encoding: gzip, deflate");
  calls.setopt(curl, CURLOPT_URL, url.c_str());
  calls.setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  calls.setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
  calls.setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  calls.setopt(curl, CURLOPT_MAXREDIRS, 5L);
  calls.setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, deadlineMs);
  calls.setopt(curl, CURLOPT_TIMEOUT_MS, deadlineMs);
  calls.setopt(curl, CURLOPT_NOSIGNAL, 1L);
  calls.setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  calls.setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  calls.setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  calls.setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  calls.setopt(curl, CURLOPT_HTTPHEADER, headers);
  calls.setopt(curl, CURLOPT_USERAGENT, "volsum");
  calls.setopt(curl, CURLOPT_ERRORBUFFER, errors);
  calls.setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
  calls.setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // Larger parts of a large body: fewer rounds of receiving, writing and waking the program.
  calls.setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);

  const CURLcode code = calls.perform(curl);
  long status = 0;
  long osErrno = 0;
  calls.getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  calls.getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  const int result = code != CURLE_OK
                         ? transfer.end(kindOf(code, osErrno, status), errors, calls.strerror(code))
                         : transfer.end();
  calls.slistFreeAll(headers);
  calls.easyCleanup(curl);
  calls.globalCleanup();
  return result;
}

}  // namespace volsum::fetch
