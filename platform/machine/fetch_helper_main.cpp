// volsum-fetch: the HTTP client of a remote machine (VOLSUM_MACHINE=http://server:9100/metrics).
// The TLS and HTTP libraries stay out of the programs (the static build cannot link them, and
// the shared programs would load them at every start), so they run this helper: it reads the
// URL from standard input (never from its arguments, which every user of the system can read,
// userinfo and all) and writes one answer to standard output:
//
//   ok STATUS CONTENT-TYPE\n<body>     the server answered (any status)
//   error REASON\n                     it did not, or the answer was unusable
//
// Arguments: the whole-request deadline in milliseconds and the largest body taken, in bytes.
// The program that started it keeps its own deadline and kills it when that passes.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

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
std::string oneLine(const char* text) {
  return volsum::codepage::cleanSystemText(text != nullptr ? text : "");
}

int answerError(const std::string& reason) {
  std::printf("error %s\n", reason.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: volsum-fetch DEADLINE_MS MAX_BYTES < url\n");
    return 2;
  }
  const long deadlineMs = std::strtol(argv[1], nullptr, 10);
  const unsigned long long maxBytes = std::strtoull(argv[2], nullptr, 10);
  std::string url((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
  if (deadlineMs <= 0 || maxBytes == 0) return answerError("bad arguments");

  // Only http and https, and a redirect keeps the scheme: an https URL is never answered
  // over plain http.
  const std::string scheme = url.substr(0, url.find(':'));
  std::string lowerScheme;
  for (const char c : scheme) lowerScheme += static_cast<char>(std::tolower(c));
  if (lowerScheme != "http" && lowerScheme != "https") {
    return answerError("not an http or https URL");
  }

  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return answerError("no HTTP library");
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return answerError("no HTTP library");
  char errors[CURL_ERROR_SIZE] = {};
  Body body;
  body.limit = static_cast<std::size_t>(maxBytes);
  // Reserved whole at once: pages not written cost nothing, and growing copies nothing.
  body.bytes.reserve(std::min<std::size_t>(body.limit, std::size_t{64} << 20));
  curl_slist* headers =
      curl_slist_append(nullptr, "Accept: text/plain;version=0.0.4;q=1.0, */*;q=0.1");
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
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "volsum");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  const std::string contentType = oneLine(type);
  int result = 0;
  if (body.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result = answerError("an answer larger than " + std::to_string(maxBytes) + " bytes");
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    // In the program's own words, the same whichever part of the exchange ran out of time.
    result = answerError("no answer within " + std::to_string(deadlineMs) + " ms");
  } else if (code != CURLE_OK) {
    result = answerError(oneLine(errors[0] != '\0' ? errors : curl_easy_strerror(code)));
  } else {
    std::printf("ok %ld %s\n", status, contentType.c_str());
    std::fwrite(body.bytes.data(), 1, body.bytes.size(), stdout);
    result = std::fflush(stdout) == 0 ? 0 : 1;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return result;
}
