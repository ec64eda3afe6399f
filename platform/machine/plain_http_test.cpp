// The HTTP helper's own plain-http client: its URL parts, redirects and credentials as pure
// functions, and the helper run by fetchUrl against servers on raw loopback sockets that
// answer as real servers do (and as broken ones do).
#include "platform/machine/plain_http.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/http_fetch.h"
#include "tests/support/loopback.h"

namespace volsum::fetch {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using volsum::machine::FetchAnswer;
using volsum::machine::fetchUrl;
using volsum::testing::LoopbackListener;

const std::string kHelper = VOLSUM_FETCH_HELPER;

TEST(PlainUrlTest, TakesPlainUrlsInTheirParts) {
  struct Case {
    const char* url;
    const char* userinfo;
    const char* host;
    const char* hostName;
    int port;
    const char* path;
    const char* query;
    const char* hostHeader;
  };
  const Case cases[] = {
      {"http://server:9100/metrics", "", "server", "server", 9100, "/metrics", "", "server:9100"},
      {"HTTP://Server", "", "Server", "Server", 80, "/", "", "Server"},
      {"http://server:80/", "", "server", "server", 80, "/", "", "server"},
      {"http://u:p%40ss@10.0.0.7:9100/m?collect[]=filesystem#top", "u:p%40ss", "10.0.0.7",
       "10.0.0.7", 9100, "/m", "?collect[]=filesystem", "10.0.0.7:9100"},
      {"http://[::1]:9100/metrics", "", "[::1]", "::1", 9100, "/metrics", "", "[::1]:9100"},
      {"http://[fe80::1]", "", "[fe80::1]", "fe80::1", 80, "/", "", "[fe80::1]"},
      {"http://node_7.lan/a/./b/../c?x=/../y", "", "node_7.lan", "node_7.lan", 80, "/a/c",
       "?x=/../y", "node_7.lan"},
      {"http://h?q=1", "", "h", "h", 80, "/", "?q=1", "h"},
      {"http://h:65535/%7Efoo", "", "h", "h", 65535, "/%7Efoo", "", "h:65535"},
  };
  for (const Case& c : cases) {
    PlainUrl parts;
    ASSERT_TRUE(parsePlainUrl(c.url, parts)) << c.url;
    EXPECT_EQ(parts.userinfo, c.userinfo) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.hostName, c.hostName) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
    EXPECT_EQ(parts.query, c.query) << c.url;
    EXPECT_EQ(parts.hostHeader(), c.hostHeader) << c.url;
  }
}

TEST(PlainUrlTest, LeavesOtherFormsToTheLibrary) {
  // Each is a URL the library reads in a way of its own (or refuses in its own words): the
  // helper's client must not guess.
  const char* const urls[] = {
      "https://server/metrics", "ftp://server/",
      "http:/server",           "http://",
      "http:///metrics",        "http://server:/m",
      "http://server:0/m",      "http://server:65536/m",
      "http://server:09100/m",  "http://server:91a/m",
      "http://a@b@server/m",    "http://@server/m",
      "http://u:%00@server/m",  "http://ser ver/m",
      "http://server/m m",      "http://server/\x7f",
      "http://s\xc3\xa9rver/",  "http://127.1/",
      "http://0x7f.0.0.1/",     "http://127.000.0.1/",
      "http://256.0.0.1/",      "http://server./",
      "http://se..rver/",       "http://[::1%25lo]/",
      "http://[::1]x/",         "http://[]/",
      "http://server/m?",       "http://ser%76er/",
  };
  for (const char* url : urls) {
    PlainUrl parts;
    EXPECT_FALSE(parsePlainUrl(url, parts)) << url;
  }
}

TEST(PlainUrlTest, DotSegmentsAreWorkedOut) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/c/./../../g", "/a/g"},
      {"mid/content=5/../6", "mid/6"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"/a/..", "/"},
      {"/a/b/..", "/a/"},
      {"/a/./", "/a/"},
      {"/a//b/../c", "/a//c"},
      {"/.hidden/x", "/.hidden/x"},
      {"/a/...", "/a/..."},
  };
  for (const auto& [path, worked] : cases) EXPECT_EQ(withoutDotSegments(path), worked) << path;
}

TEST(PlainUrlTest, RedirectsResolveAgainstTheUrlTheyCameFrom) {
  // The reference resolutions of RFC 3986 (section 5.4) that stay with an http URL, from the
  // base http://a/b/c/d;p?q, and what this client then takes from them.
  PlainUrl base;
  ASSERT_TRUE(parsePlainUrl("http://a/b/c/d;p?q", base));
  const std::pair<const char*, const char*> cases[] = {
      {"g", "http://a/b/c/g"},      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},    {"/g", "http://a/g"},
      {"//g", "http://g/"},         {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},  {"#s", "http://a/b/c/d;p?q"},
      {";x", "http://a/b/c/;x"},    {".", "http://a/b/c/"},
      {"..", "http://a/b/"},        {"../g", "http://a/b/g"},
      {"../../g", "http://a/g"},    {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},       {"g.", "http://a/b/c/g."},
      {"./g/.", "http://a/b/c/g/"}, {"g;x=1/../y", "http://a/b/c/y"},
      {"  /g  ", "http://a/g"},     {"HTTP://Other:81/x/../y", "http://Other:81/y"},
  };
  for (const auto& [location, expected] : cases) {
    PlainUrl to;
    const std::string next = resolveLocation(base, location);
    ASSERT_TRUE(parsePlainUrl(next, to)) << location << " -> " << next;
    EXPECT_EQ("http://" + to.hostPort + to.path + to.query, expected) << location;
  }
  EXPECT_EQ(schemeOf(resolveLocation(base, "ftp://a/b")), "ftp");
  EXPECT_EQ(schemeOf(resolveLocation(base, "HTTPS://a/b")), "https");
  // The userinfo of the URL goes with a relative redirect.
  PlainUrl secret;
  ASSERT_TRUE(parsePlainUrl("http://u:p@a:9100/x/y", secret));
  EXPECT_EQ(resolveLocation(secret, "z"), "http://u:p@a:9100/x/z");
}

TEST(PlainUrlTest, CredentialsAreDecodedAndEncodedAsBasic) {
  // Reference: RFC 7617's example, and base64 of the decoded pairs (computed elsewhere).
  const std::pair<const char*, const char*> cases[] = {
      {"Aladdin:open%20sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {"us%65r:p%40ss", "dXNlcjpwQHNz"},
      {"admin", "YWRtaW46"},
      {"a:b:c", "YTpiOmM="},
      {":x", "Ong="},
  };
  for (const auto& [userinfo, encoded] : cases) {
    EXPECT_EQ(basicCredentials(userinfo), encoded) << userinfo;
  }
}

/// A server on raw loopback sockets: each connection's request head is kept and answered by
/// answer(request, index of the connection); a reply of "" closes without answering.
class RawServer {
 public:
  using Answer = std::function<std::string(const std::string& request, int index)>;
  explicit RawServer(Answer answer) : answer_(std::move(answer)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() { stop(); }

  std::string url(const std::string& path = "/metrics") const { return listener_.url(path); }
  int port() const { return listener_.port(); }
  void stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    ::shutdown(listener_.fd(), SHUT_RDWR);  // wakes the accept
    thread_.join();
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    for (int index = 0; !stopping_; ++index) {
      const int client = ::accept(listener_.fd(), nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      const std::string reply = answer_(request, index);
      std::size_t sent = 0;
      while (sent < reply.size()) {
        const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(client);
    }
  }

  LoopbackListener listener_;
  Answer answer_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

std::string withLength(const std::string& status, const std::string& headers,
                       const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(PlainHttpTest, BodiesAreFramedAsTheirHeadsSay) {
  const std::string page = "node_filesystem_size_bytes{mountpoint=\"/\"} 4096\nup 1\n";
  struct Case {
    const char* name;
    std::string reply;
    int status;
    const char* type;
  };
  const std::vector<Case> cases = {
      {"Content-Length", withLength("200 OK", "Content-Type: text/plain\r\n", page), 200,
       "text/plain"},
      {"a body after the length is left", withLength("200 OK", "", page) + "junk", 200, ""},
      {"header names in any case, values trimmed",
       "HTTP/1.1 200 OK\r\ncontent-TYPE:   text/plain; version=0.0.4  \r\nCONTENT-LENGTH: " +
           std::to_string(page.size()) + "\r\n\r\n" + page,
       200, "text/plain; version=0.0.4"},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nnode_\r\n" +
           [&] {
             std::ostringstream hex;
             hex << std::hex << page.size() - 5;
             return hex.str();
           }() +
           "\r\n" + page.substr(5) + "\r\n0\r\n\r\n",
       200, ""},
      {"chunked, upper-case hex, extensions and trailers, bare line feeds",
       "HTTP/1.1 200 OK\nTransfer-Encoding: Chunked\nContent-Length: 3\n\n" +
           std::string("A;name=value\n") + page.substr(0, 10) + "\n" +
           [&] {
             std::ostringstream hex;
             hex << std::uppercase << std::hex << page.size() - 10;
             return hex.str();
           }() +
           "\r\n" + page.substr(10) + "\r\n0\r\nX-Trailer: 1\r\n\r\n",
       200, ""},
      {"read to the close (HTTP/1.0)", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + page,
       200, "text/plain"},
      {"informational answers skipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\n" +
           withLength("200 OK", "", page),
       200, ""},
      {"a status without a reason",
       "HTTP/1.1 200\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page, 200,
       ""},
      {"an error status is an answer", withLength("404 Not Found", "", page), 404, ""},
  };
  for (const Case& c : cases) {
    RawServer server([&](const std::string&, int) { return c.reply; });
    const FetchAnswer answer = fetchUrl(server.url(), milliseconds(5000), 1 << 20, kHelper);
    server.stop();
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.error;
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(answer.contentType, c.type) << c.name;
    EXPECT_EQ(answer.body, page) << c.name;
  }
  // No body for these, whatever the length says.
  for (const char* status : {"204 No Content", "304 Not Modified"}) {
    RawServer server([&](const std::string&, int) {
      return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: 40\r\n\r\n";
    });
    const FetchAnswer answer = fetchUrl(server.url(), milliseconds(5000), 1 << 20, kHelper);
    ASSERT_TRUE(answer.ok) << status << ": " << answer.error;
    EXPECT_EQ(answer.body, "") << status;
  }
}

TEST(PlainHttpTest, TheRequestIsOneGetWithItsHeaders) {
  RawServer server([](const std::string&, int) { return withLength("200 OK", "", "up 1\n"); });
  const std::string url = "http://us%65r:p%40ss@127.0.0.1:" + std::to_string(server.port()) +
                          "/a/../metrics?collect[]=filesystem#frag";
  const FetchAnswer answer = fetchUrl(url, milliseconds(5000), 1 << 20, kHelper);
  server.stop();
  ASSERT_TRUE(answer.ok) << answer.error;
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0],
            "GET /metrics?collect[]=filesystem HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\n"
                "Authorization: Basic dXNlcjpwQHNz\r\n"
                "User-Agent: volsum\r\n"
                "Accept: text/plain;version=0.0.4;q=1.0, */*;q=0.1\r\n"
                "Accept-Encoding: gzip, deflate\r\n"
                "Connection: close\r\n\r\n");
}

std::string redirect(const std::string& location, const std::string& status = "302 Found") {
  return withLength(status, "Location: " + location + "\r\n", "moved\n");
}

/// The request line of a request head.
std::string requestLine(const std::string& request) {
  return request.substr(0, request.find('\r'));
}

TEST(PlainHttpTest, RedirectsAreFollowedWithinTheirRules) {
  struct Case {
    const char* name;
    int hops;                 // redirects before the page
    const char* location;     // of each hop: %d is the hop's number, %p the port
    const char* lastRequest;  // the request line that got the page
    const char* error;        // or the reason the answer was refused
  };
  const Case cases[] = {
      {"relative", 1, "next/../page?n=%d", "GET /page?n=0 HTTP/1.1", ""},
      {"absolute path", 2, "/hop%d", "GET /hop1 HTTP/1.1", ""},
      {"absolute URL", 1, "http://127.0.0.1:%p/abs", "GET /abs HTTP/1.1", ""},
      {"network path", 1, "//127.0.0.1:%p/net", "GET /net HTTP/1.1", ""},
      {"five are followed", 5, "/hop%d", "GET /hop4 HTTP/1.1", ""},
      {"six are too many", 6, "/hop%d", "", "too many redirects"},
      {"to https", 1, "https://127.0.0.1:%p/x", "",
       "a redirect to another scheme was not followed: the redirect leads to an https URL"},
      {"to ftp", 1, "ftp://127.0.0.1:%p/x", "",
       "a redirect to another scheme was not followed: the redirect leads to an ftp URL"},
      // A port with a leading zero is a form the helper's client leaves to the library, which
      // then fetches the URL from its start: the first hop is asked twice.
      {"a form left to the library", 2, "http://127.0.0.1:0%p/lib", "GET /lib HTTP/1.1", ""},
  };
  for (const Case& c : cases) {
    int port = 0;
    RawServer server([&](const std::string&, int index) {
      if (index >= c.hops) return withLength("200 OK", "", "up 1\n");
      std::string location;
      for (const char* p = c.location; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
          location += std::to_string(index);
          ++p;
        } else if (p[0] == '%' && p[1] == 'p') {
          location += std::to_string(port);
          ++p;
        } else {
          location += *p;
        }
      }
      return redirect(location, index % 2 == 0 ? "302 Found" : "301 Moved Permanently");
    });
    port = server.port();
    const FetchAnswer answer = fetchUrl(server.url("/start"), milliseconds(5000), 1 << 20, kHelper);
    server.stop();
    const std::vector<std::string> requests = server.requests();
    if (*c.error == '\0') {
      ASSERT_TRUE(answer.ok) << c.name << ": " << answer.error;
      EXPECT_EQ(answer.body, "up 1\n") << c.name;
      ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.hops + 1)) << c.name;
      EXPECT_EQ(requestLine(requests.back()), c.lastRequest) << c.name;
    } else {
      EXPECT_FALSE(answer.ok) << c.name;
      EXPECT_EQ(answer.error, c.error) << c.name;
    }
  }
}

TEST(PlainHttpTest, CredentialsGoOnlyToTheirHostAndAreNeverShown) {
  // From 127.0.0.1 to localhost (another host name, the same server): the second request
  // carries no credentials; a relative redirect keeps them.
  int port = 0;
  RawServer server([&](const std::string&, int index) {
    if (index == 0) return redirect("/same");
    if (index == 1) return redirect("http://localhost:" + std::to_string(port) + "/other");
    return withLength("200 OK", "", "up 1\n");
  });
  port = server.port();
  const std::string url = "http://admin:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/";
  const FetchAnswer answer = fetchUrl(url, milliseconds(5000), 1 << 20, kHelper);
  server.stop();
  ASSERT_TRUE(answer.ok) << answer.error;
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::string basic = "Authorization: Basic YWRtaW46czNjcmV0\r\n";
  EXPECT_NE(requests[0].find(basic), std::string::npos) << requests[0];
  EXPECT_NE(requests[1].find(basic), std::string::npos) << requests[1];
  EXPECT_EQ(requests[2].find("Authorization"), std::string::npos) << requests[2];
  EXPECT_EQ(requestLine(requests[2]), "GET /other HTTP/1.1");

  // Failures whose words could name the URL: none holds the user name or the password.
  const std::vector<std::string> replies = {
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nadmin s3cret",
      "HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\nadmin s3cret",
      "HTTP/1.1 abc admin s3cret\r\n\r\n",
      redirect("ftp://admin:s3cret@127.0.0.1/"),
  };
  for (const std::string& reply : replies) {
    RawServer bad([&](const std::string&, int) { return reply; });
    const std::string secretUrl =
        "http://admin:s3cret@127.0.0.1:" + std::to_string(bad.port()) + "/metrics";
    const FetchAnswer failed = fetchUrl(secretUrl, milliseconds(5000), 1 << 20, kHelper);
    EXPECT_FALSE(failed.ok) << reply;
    EXPECT_EQ(failed.error.find("s3cret"), std::string::npos) << failed.error;
    EXPECT_EQ(failed.error.find("admin"), std::string::npos) << failed.error;
  }
}

TEST(PlainHttpTest, BrokenAnswersAreRefusedInTheProgramsWords) {
  struct Case {
    const char* name;
    std::string reply;
    std::size_t limit;
    const char* error;  // the whole reason
  };
  const std::vector<Case> cases = {
      {"chunked cut within a chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\nup 1\n", 1 << 20,
       "the answer was cut short: the connection closed within the chunked body"},
      {"chunked without its last chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nup 1\n\r\n", 1 << 20,
       "the answer was cut short: the connection closed within the chunked body"},
      {"a chunk size that is none",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nup 1\n\r\n0\r\n\r\n", 1 << 20,
       "the connection broke off: a malformed chunk in the chunked body"},
      {"a chunk longer than its size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nup 1\n\r\n0\r\n\r\n", 1 << 20,
       "the connection broke off: a chunk longer than its size"},
      {"the head cut", "HTTP/1.1 200 OK\r\nContent-Le", 1 << 20,
       "the answer was cut short: the connection closed within the answer's header lines"},
      {"a folded header line",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain;\r\n version=0.0.4\r\nContent-Length: "
       "0\r\n\r\n",
       1 << 20,
       "the server's answer is not HTTP: a header line folded onto the next (obsolete, not read)"},
      {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\nup 1\n",
       1 << 20, "the server's answer is not HTTP: a malformed Content-Length: 12x"},
      {"a status line of another protocol", "HTTP/2 200\r\n\r\n", 1 << 20,
       "the server's answer is not HTTP: a malformed status line: HTTP/2 200"},
      {"a status line with control characters", "HTTP/1.1 2\x1b[2J00 OK\r\n\r\n", 1 << 20,
       "the server's answer is not HTTP: a malformed status line: HTTP/1.1 2?[2J00 OK"},
      {"a protocol switch nobody asked for", "HTTP/1.1 101 Switching\r\n\r\n", 1 << 20,
       "the server's answer is not HTTP: the server switched protocols"},
      {"a header line over 100 KiB",
       "HTTP/1.1 200 OK\r\nX-Long: " + std::string(101 << 10, 'x') + "\r\n\r\n", 1 << 20,
       "a header line of the answer is too long"},
      {"a chunked body over the limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\n" + std::string(4096, 'x') +
           "\r\n1000\r\n" + std::string(4096, 'x') + "\r\n0\r\n\r\n",
       6000, "an answer larger than 6000 bytes"},
  };
  for (const Case& c : cases) {
    RawServer server([&](const std::string&, int) { return c.reply; });
    const FetchAnswer answer = fetchUrl(server.url(), milliseconds(5000), c.limit, kHelper);
    server.stop();
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.error, c.error) << c.name;
    EXPECT_TRUE(answer.body.empty()) << c.name;
  }
}

TEST(PlainHttpTest, TheLimitHoldsToTheByteHoweverTheBodyIsFramed) {
  const std::string body(5000, 'x');
  const auto chunked = [](const std::string& text) {
    std::ostringstream hex;
    hex << std::hex << text.size();
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + hex.str() + "\r\n" + text +
           "\r\n0\r\n\r\n";
  };
  struct Case {
    const char* name;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"Content-Length", withLength("200 OK", "", body)},
      {"chunked", chunked(body)},
      {"to the close", "HTTP/1.1 200 OK\r\n\r\n" + body},
  };
  for (const Case& c : cases) {
    for (const std::size_t limit : {body.size(), body.size() - 1}) {
      RawServer server([&](const std::string&, int) { return c.reply; });
      const FetchAnswer answer = fetchUrl(server.url(), milliseconds(5000), limit, kHelper);
      server.stop();
      if (limit == body.size()) {
        EXPECT_TRUE(answer.ok) << c.name << ": " << answer.error;
        EXPECT_EQ(answer.body.size(), body.size()) << c.name;
      } else {
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_EQ(answer.error, "an answer larger than 4999 bytes") << c.name;
      }
    }
  }
}

TEST(PlainHttpTest, ALengthOverTheLimitIsRefusedAtOnce) {
  // The server sends the head and then nothing: the length alone refuses the answer, long
  // before the deadline.
  LoopbackListener listener;
  std::thread thread([fd = listener.fd()] {
    const int client = ::accept(fd, nullptr, nullptr);
    if (client < 0) return;
    char buffer[4096];
    (void)!::read(client, buffer, sizeof buffer);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\nup 1\n";
    (void)!::send(client, head.data(), head.size(), MSG_NOSIGNAL);
    pollfd p{client, POLLIN, 0};
    ::poll(&p, 1, 10000);  // until the client closes
    ::close(client);
  });
  const auto start = steady_clock::now();
  const FetchAnswer answer = fetchUrl(listener.url(), milliseconds(8000), 1 << 20, kHelper);
  const auto took = steady_clock::now() - start;
  thread.join();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "an answer larger than 1048576 bytes");
  EXPECT_LT(took, milliseconds(4000));
}

TEST(PlainHttpTest, AServerThatStallsCostsTheDeadline) {
  // Within the head and within the body: the helper gives up at its deadline, not later.
  const std::string partial[] = {"HTTP/1.1 200 OK\r\nContent-",
                                 "HTTP/1.1 200 OK\r\n"
                                 "Content-Length: 100\r\n\r\nup"};
  for (const std::string& sent : partial) {
    LoopbackListener listener;
    std::thread thread([fd = listener.fd(), sent] {
      const int client = ::accept(fd, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      (void)!::read(client, buffer, sizeof buffer);
      (void)!::send(client, sent.data(), sent.size(), MSG_NOSIGNAL);
      pollfd p{client, POLLIN, 0};
      ::poll(&p, 1, 10000);
      ::close(client);
    });
    const auto start = steady_clock::now();
    const FetchAnswer answer = fetchUrl(listener.url(), milliseconds(600), 1 << 20, kHelper);
    const auto took = steady_clock::now() - start;
    thread.join();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "no answer within 600 ms") << sent;
    EXPECT_GE(took, milliseconds(600));
    // The helper gives up at the deadline; the program's own backstop is 200 ms later.
    EXPECT_LT(took, milliseconds(790)) << sent;
  }
}

/// Sets an environment variable for a scope (the helper inherits the environment).
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    ::setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(PlainHttpTest, AProxyVariableHandsTheRequestToTheLibrary) {
  // The server stands for the proxy too: a request through a proxy names the whole URL.
  struct Case {
    const char* variable;
    bool proxied;
  };
  const Case cases[] = {
      {"http_proxy", true},
      {"all_proxy", true},
      {"ALL_PROXY", true},
      // The library reads no upper-case HTTP_PROXY (a CGI program's environment could set
      // it), and neither does the helper.
      {"HTTP_PROXY", false},
  };
  const ScopedVariable none1("http_proxy", "");
  const ScopedVariable none2("all_proxy", "");
  const ScopedVariable none3("ALL_PROXY", "");
  const ScopedVariable none4("no_proxy", "");
  const ScopedVariable none5("NO_PROXY", "");
  for (const Case& c : cases) {
    RawServer server([](const std::string&, int) { return withLength("200 OK", "", "up 1\n"); });
    const std::string proxy = "http://127.0.0.1:" + std::to_string(server.port());
    const ScopedVariable set(c.variable, proxy.c_str());
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/metrics";
    const FetchAnswer answer = fetchUrl(url, milliseconds(5000), 1 << 20, kHelper);
    server.stop();
    ASSERT_TRUE(answer.ok) << c.variable << ": " << answer.error;
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << c.variable;
    EXPECT_EQ(requestLine(requests[0]),
              c.proxied ? "GET " + url + " HTTP/1.1" : std::string("GET /metrics HTTP/1.1"))
        << c.variable;
  }
}

/// Whether the helper, waiting on a server that never answers url, has the HTTP library
/// mapped.
bool helperLoadsTheLibrary(const std::string& url) {
  int toChild[2];
  int fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 1);
    ::execl(kHelper.c_str(), kHelper.c_str(), "5000", "1048576", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  const std::string line = url + "\n";
  (void)!::write(toChild[1], line.data(), line.size());
  bool mapped = false;
  const auto due = steady_clock::now() + milliseconds(3000);
  // Until the helper waits for the server (a connection in the backlog), then a while more.
  for (int rounds = 0; steady_clock::now() < due && rounds < 20; ++rounds) {
    std::this_thread::sleep_for(milliseconds(25));
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    if (text.find("libcurl") != std::string::npos) mapped = true;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(toChild[1]);
  ::close(fromChild[0]);
  return mapped;
}

TEST(PlainHttpTest, PlainHttpNeverLoadsTheLibraryAndHttpsDoes) {
  LoopbackListener silent;  // connections wait in the backlog
  const std::string hostPort = silent.hostPort();
  EXPECT_FALSE(helperLoadsTheLibrary("http://" + hostPort + "/metrics"));
  EXPECT_TRUE(helperLoadsTheLibrary("https://" + hostPort + "/metrics"));
  {
    const ScopedVariable proxy("http_proxy", ("http://" + hostPort).c_str());
    EXPECT_TRUE(helperLoadsTheLibrary("http://" + hostPort + "/metrics"));
  }
}

}  // namespace
}  // namespace volsum::fetch
