/*
 * Runs fetchUrl and fetchUrlInParts against servers on the loopback address that send prepared
 * bytes, and checks what is taken and, for a refusal, the words of the reason. The fetch blocks
 * the test's thread, so serveOnce plays the server on a second one, for a single connection; a
 * table of cases therefore opens a new listener for each prepared reply. That thread is joined
 * before an ASSERT can leave the test, since destroying a joinable thread ends the whole program.
 * Other tests leave the server silent or gone, let openssl serve, or put a shell script in the
 * helper's place.
 */
#include "platform/machine/http_fetch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/loopback.h"

namespace volsum::machine {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using volsum::testing::compressedText;
using volsum::testing::Compression;
using volsum::testing::LoopbackListener;

// The path of the helper comes from the build as a macro, so the tests do not depend on what
// fetchHelperPath() finds beside the test program.
const std::string kHelper = VOLSUM_FETCH_HELPER;

/// Serves one connection of listener: reads the request head (or, atOnce, whatever comes
/// first: a TLS client's hello has no head), writes reply, closes.
std::thread serveOnce(const LoopbackListener& listener, std::string reply, bool atOnce = false) {
  // The thread takes the descriptor's number and its own copy of the reply, so a caller may pass a
  // temporary string. The listener must stay open until the connection has been accepted.
  return std::thread([fd = listener.fd(), reply = std::move(reply), atOnce] {
    const int client = ::accept(fd, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buffer[4096];
    // The request is read up to the blank line that ends its head before anything is written:
    // closing a socket with unread input can reset the connection, and the client could then lose
    // the reply.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
      // A TLS hello holds no blank line to wait for, and its sender waits for an answer: without
      // this both sides would sit until the client's deadline.
      if (atOnce) break;
    }
    std::size_t sent = 0;
    // One write may take only a part of a reply of several megabytes, so the next goes on where it
    // stopped. An empty reply skips the loop, and the connection is closed unanswered.
    while (sent < reply.size()) {
      const ssize_t n = ::write(client, reply.data() + sent, reply.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(client);
  });
}

// Builds a reply whose length header matches its body: "up 1\n" gives Content-Length: 5. The text
// in extra lands between header lines, so it must be empty or end each of its lines with \r\n.
// Cases that need a wrong or absent length write their reply out by hand.
std::string httpReply(const std::string& status, const std::string& type, const std::string& body,
                      const std::string& extra = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
         "Connection: close\r\n\r\n" + body;
}

TEST(HttpUrlTest, ShownWithoutUserinfoQueryOrFragment) {
  struct Case {
    const char* url;
    const char* shown;
    const char* machine;
  };
  // The rows fix where the parts of a URL end. The host of "us@er:p@w@server" starts after the
  // last @, but an @ behind the question mark belongs to the query, so "server?token=secret@x" is
  // the host "server". The escape character becomes one question mark, and the case of scheme and
  // host is kept.
  const Case cases[] = {
      {"http://server:9100/metrics", "http://server:9100/metrics", "server:9100"},
      {"HTTPS://Server/metrics", "HTTPS://Server/metrics", "Server"},
      {"http://user:pw@server:9100/metrics", "http://server:9100/metrics", "server:9100"},
      {"http://us@er:p@w@server:9100/m", "http://server:9100/m", "server:9100"},
      {"http://user@server", "http://server", "server"},
      {"http://[::1]:9100/metrics?collect[]=filesystem#x", "http://[::1]:9100/metrics",
       "[::1]:9100"},
      {"http://server?token=secret@x", "http://server", "server"},
      {"http://se\x1b[2Jrver/", "http://se?[2Jrver/", "se?[2Jrver"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shownUrl(c.url), c.shown) << c.url;
    EXPECT_EQ(machineName(c.url), c.machine) << c.url;
  }
  EXPECT_TRUE(isHttpUrl("http://x"));
  EXPECT_TRUE(isHttpUrl("HTTPS://x"));
  EXPECT_FALSE(isHttpUrl("ftp://x"));
  // Both slashes belong to the prefix, and the prefix must stand at the beginning: a file path
  // that merely holds "http" further on is no URL.
  EXPECT_FALSE(isHttpUrl("http:/x"));
  EXPECT_FALSE(isHttpUrl("machines/http.toml"));
}

TEST(HttpFetchTest, TakesAnAnswer) {
  LoopbackListener listener;
  const std::string body = "node_filesystem_size_bytes{mountpoint=\"/\"} 4096\n";
  std::thread server = serveOnce(listener, httpReply("200 OK", "text/plain", body));
  const FetchAnswer answer = fetchUrl(listener.url(), milliseconds(5000), 1 << 20, kHelper);
  // The join comes before the ASSERT below, which returns from the test on failure and would
  // otherwise destroy a running thread.
  server.join();
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.contentType, "text/plain");
  EXPECT_EQ(answer.body, body);
}

TEST(HttpFetchTest, ABodySeenInPartsIsShownOnceAndNotHeld) {
  // Each byte of the body is shown once, in order, whatever the parts; the answer holds none
  // of it. The limit holds for the parts together, and a refused answer is refused all the
  // same, after parts of it were shown.
  std::string large;
  // The numbered lines differ from one another, so a part that is lost, repeated or out of order
  // shows in the comparison. At about 60 bytes a line, 3 MiB takes some 50000 lines; the int
  // product 4096 * i would overflow only from i = 524288.
  for (int i = 0; large.size() < (std::size_t{3} << 20); ++i) {
    large += "node_filesystem_avail_bytes{mountpoint=\"/srv/" + std::to_string(i) + "\"} " +
             std::to_string(4096 * i) + "\n";
  }
  struct Case {
    const char* name;
    std::string reply;
    std::size_t limit;
    std::string sent;   // the body as sent
    std::string body;   // what the parts make when the answer is taken
    const char* error;  // "" when it is taken, else a part of the reason
  };
  // The limit is inclusive: a body of exactly large.size() bytes is taken, and one byte more is
  // refused. That longer reply announces no length, so the excess can be found only by counting
  // while the body arrives. The last row announces the full length and closes after half of it.
  const std::vector<Case> cases = {
      {"small", httpReply("200 OK", "text/plain", "up 1\n"), 1 << 20, "up 1\n", "up 1\n", ""},
      {"empty", httpReply("200 OK", "text/plain", ""), 1 << 20, "", "", ""},
      {"large", httpReply("200 OK", "text/plain", large), std::size_t{16} << 20, large, large, ""},
      {"exactly the limit", httpReply("200 OK", "text/plain", large), large.size(), large, large,
       ""},
      {"a byte beyond the limit",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + large + "x", large.size(),
       large + "x", "", "larger than"},
      {"cut halfway",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(large.size()) + "\r\n\r\n" + large.substr(0, large.size() / 2),
       std::size_t{16} << 20, large, "", "cut short"},
  };
  for (const Case& c : cases) {
    LoopbackListener listener;
    std::thread server = serveOnce(listener, c.reply);
    std::string seen;
    std::size_t parts = 0;
    const FetchAnswer answer = fetchUrlInParts(listener.url(), milliseconds(5000), c.limit, kHelper,
                                               [&](std::string_view part) {
                                                 // An empty body must lead to no call at all, rather
                                                 // than to a call with an empty part.
                                                 EXPECT_FALSE(part.empty()) << c.name;
                                                 seen += part;
                                                 ++parts;
                                               });
    listener.close();
    server.join();
    EXPECT_TRUE(answer.body.empty()) << c.name;
    // What was shown is the start of what was sent, byte for byte, whatever came of it.
    EXPECT_EQ(seen, c.sent.substr(0, seen.size())) << c.name;
    if (*c.error == '\0') {
      ASSERT_TRUE(answer.ok) << c.name << ": " << answer.error;
      EXPECT_EQ(answer.status, 200) << c.name;
      EXPECT_EQ(answer.contentType, "text/plain") << c.name;
      // The comparison with the start of the sent body would pass with parts missing at the end;
      // here the whole body must have come.
      EXPECT_EQ(seen, c.body) << c.name;
      // A body over 1 MiB must come in several parts; a single call would mean that it had been
      // gathered first.
      if (c.body.size() > (std::size_t{1} << 20)) {
        EXPECT_GT(parts, 1u) << c.name;
      }
    } else {
      EXPECT_FALSE(answer.ok) << c.name;
      EXPECT_NE(answer.error.find(c.error), std::string::npos) << c.name << ": " << answer.error;
    }
  }
}

TEST(HttpFetchTest, BadAnswersAreErrors) {
  struct Case {
    std::string reply;
    std::size_t limit;
    const char* error;  // a part of the reason
  };
  // The rows cover a body shorter than announced, the limit with and without an announced length,
  // a redirect to another scheme, and bytes that are not HTTP. The last has an empty reason, which
  // find matches in any text, so there only the refusal and its single line are checked.
  const Case cases[] = {
      // The body is cut before its announced length.
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\nup 1\n", 1 << 20,
       "remaining"},
      {httpReply("200 OK", "text/plain", std::string(5000, 'x')), 4096, "larger than 4096"},
      // Without a length the limit holds while reading.
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + std::string(100000, 'x'), 4096,
       "larger than 4096"},
      {httpReply("302 Found", "text/plain", "", "Location: ftp://127.0.0.1/metrics\r\n"), 1 << 20,
       "ftp"},
      {"this is no HTTP\r\n\r\n", 1 << 20, ""},
  };
  for (const Case& c : cases) {
    LoopbackListener listener;
    std::thread server = serveOnce(listener, c.reply);
    const FetchAnswer answer = fetchUrl(listener.url(), milliseconds(5000), c.limit, kHelper);
    listener.close();
    server.join();
    EXPECT_FALSE(answer.ok) << c.reply.substr(0, 60);
    EXPECT_NE(answer.error.find(c.error), std::string::npos) << answer.error;
    EXPECT_EQ(answer.error.find('\n'), std::string::npos) << answer.error;
  }
}

// Announces 1000 bytes and sends the 5 of "up 1\n", so 995 are missing when the connection closes;
// the cases below look for that number in the reason.
const std::string kCutReply =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\nup 1\n";
const std::string kFtpRedirect =
    httpReply("302 Found", "text/plain", "", "Location: ftp://127.0.0.1/metrics\r\n");

TEST(HttpFetchTest, ReasonsKeepTheirWordsAndNeverTheUserinfo) {
  // A short user name or password is a part of many words: the reason is built from the
  // program's own words and numbers, and the library's text is left out (its fixed text for
  // the failure instead) when it holds the user name or the password, as written or decoded.
  struct Case {
    const char* userinfo;
    const std::string* reply;  // nullptr: the server never answers
    int deadline;
    const char* begins;  // the reason begins so
    const char* held;    // ... and holds this ("" when nothing more is asked)
    const char* absent;  // ... and does not hold this
  };
  // In "u:0" the password occurs in "800 ms", yet the reason stays, being the program's own words.
  // With "r:x" the letter r is in the library's text, so that text goes and "ftp" with it. The %65
  // in "byt%65s" is an e, so the decoded password is "bytes". "995" is a user name without a
  // password. Where no particular word is forbidden, absent is just "...".
  const Case cases[] = {
      {"u:0", nullptr, 800, "no answer within 800 ms", "", "..."},
      {"", &kFtpRedirect, 5000, "a redirect to another scheme was not followed: ", "ftp", "..."},
      {"r:x", &kFtpRedirect, 5000, "a redirect to another scheme was not followed: ", "", "ftp"},
      {"", &kCutReply, 5000, "the answer was cut short: ", "995 bytes remaining", "..."},
      {"admin:remaining", &kCutReply, 5000, "the answer was cut short: ", "", "remaining"},
      {"u:byt%65s", &kCutReply, 5000, "the answer was cut short: ", "", "bytes"},
      {"995", &kCutReply, 5000, "the answer was cut short: ", "", "995"},
  };
  for (const Case& c : cases) {
    LoopbackListener listener;
    std::thread server;
    // Without a reply no thread is started: the connection waits in the listener's backlog until
    // the deadline. The thread object is then not joinable, hence the test before the join.
    if (c.reply != nullptr) server = serveOnce(listener, *c.reply);
    std::string url = listener.url();
    if (*c.userinfo != '\0') url = "http://" + std::string(c.userinfo) + "@" + url.substr(7);
    const FetchAnswer answer = fetchUrl(url, milliseconds(c.deadline), 1 << 20, kHelper);
    listener.close();
    if (server.joinable()) server.join();
    const std::string context = url + ": " + answer.error;
    EXPECT_FALSE(answer.ok) << context;
    // rfind from position 0 can match only at the very beginning, so this asks that the reason
    // starts with these words.
    EXPECT_EQ(answer.error.rfind(c.begins, 0), 0u) << context;
    EXPECT_NE(answer.error.find(c.held), std::string::npos) << context;
    EXPECT_EQ(answer.error.find(c.absent), std::string::npos) << context;
    EXPECT_EQ(answer.error.find("..."), std::string::npos) << context;
  }
}

TEST(HttpFetchTest, CommonFailuresInTheProgramsOwnWords) {
  struct Case {
    const char* name;
    const char* scheme;
    std::string reply;  // "dead": nobody listens
    const char* begins;
    bool libraryText;  // the library's text follows the program's words
  };
  // An empty reply and "dead" are different failures: with the first a server accepts, reads and
  // closes without a word, with the second the connection itself is refused.
  const Case cases[] = {
      // The server answers the TLS client's hello with plain HTTP ("wrong version number").
      {"https to plain http", "https", httpReply("400 Bad Request", "text/plain", "no\n"),
       "the TLS handshake failed (as it does with a plain-HTTP server at an https URL): ", true},
      {"nobody listens", "http", "dead",
       "the connection was refused: nothing listens at that address and port", false},
      {"closed unanswered", "http", "", "the server closed the connection without answering",
       false},
      {"not HTTP", "http", "HELLO 42 ready\r\n\r\n", "the server's answer is not HTTP: ", true},
  };
  for (const Case& c : cases) {
    LoopbackListener listener;
    std::thread server;
    // All of these servers answer after the first read, which the https row needs, since its
    // client sends a hello and no request head.
    if (c.reply != "dead") server = serveOnce(listener, c.reply, true);
    const std::string url = std::string(c.scheme) + "://" + listener.hostPort() + "/metrics";
    // The listener was opened all the same to get a port of its own; closing it before the fetch
    // leaves that port with nobody behind it.
    if (c.reply == "dead") listener.close();
    const FetchAnswer answer = fetchUrl(url, milliseconds(5000), 1 << 20, kHelper);
    listener.close();
    if (server.joinable()) server.join();
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.error.rfind(c.begins, 0), 0u) << c.name << ": " << answer.error;
    // Where the library's text follows, its wording is left open and only its presence is asked.
    // Otherwise the reason must be the program's sentence and nothing more.
    if (c.libraryText) {
      EXPECT_GT(answer.error.size(), std::strlen(c.begins)) << c.name;
    } else {
      EXPECT_EQ(answer.error, c.begins) << c.name;
    }
  }
}

TEST(HttpFetchTest, AnUnknownHostIsSaidSo) {
  // .invalid is never a host's name; a resolver that cannot be reached costs the deadline.
  const FetchAnswer answer =
      fetchUrl("http://u:p@nohost.invalid:9100/metrics", milliseconds(5000), 1 << 20, kHelper);
  // When the lookup takes the whole deadline, the reason is the deadline's, which says nothing
  // about how an unknown name is reported.
  if (answer.error.rfind("no answer within", 0) == 0) GTEST_SKIP() << "no resolver answers";
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "no host of that name is known");
}

TEST(HttpFetchTest, CompressedAnswersAreTakenOnlyWhole) {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text += "node_filesystem_size_bytes{mountpoint=\"/m/" + std::to_string(i) + "\"} " +
            std::to_string(4096 * i) + "\n";
  }
  // Cut at the end of line 35: what the cut stream holds is whole lines.
  std::size_t lineEnd = 0;
  // Each turn steps past one newline, so lineEnd becomes the number of bytes in the first 35
  // lines, the last newline included. The text before such a cut looks complete; only the missing
  // end of the compressed stream gives it away.
  for (int i = 0; i < 35; ++i) lineEnd = text.find('\n', lineEnd) + 1;
  const std::string gzip = compressedText(text, Compression::Gzip);
  std::string badCheck = gzip;
  // A gzip stream ends in 8 bytes, a checksum of 4 and a length of 4, so this is the first byte of
  // the checksum. An XOR with a value other than zero is sure to change it, while the compressed
  // data before it stays good.
  badCheck[badCheck.size() - 8] = static_cast<char>(badCheck[badCheck.size() - 8] ^ 0x55);
  // These 200000 equal bytes shrink far below the limit of 65536 used here, so the refusal shows
  // that the limit counts the body after it is undone.
  const std::string zeros(200000, '0');
  const std::string cut = "the answer was cut short: its compressed data ends before its end";
  const std::string damaged = "the answer's compressed data is damaged";
  struct Case {
    const char* name;
    const char* coding;  // "": no Content-Encoding
    std::string body;    // as sent, with its length: the HTTP framing is whole
    std::string taken;   // the body taken, or
    std::string error;   // the reason it is refused
  };
  // Data that stops early is "cut", data that is wrong is "damaged". Gzip allows several members
  // in a row, and their texts are joined; bytes after a member that begin no other member are
  // damage, not something to skip. "deflate" is taken both in its zlib wrapping and bare, as
  // servers send both. An empty body is taken as empty, though it holds no gzip stream.
  const std::vector<Case> cases = {
      {"gzip", "gzip", gzip, text, ""},
      {"x-gzip", "x-gzip", gzip, text, ""},
      {"two gzip members", "gzip", gzip + compressedText("up 1\n", Compression::Gzip),
       text + "up 1\n", ""},
      {"deflate", "deflate", compressedText(text, Compression::Zlib), text, ""},
      {"bare deflate", "deflate", compressedText(text, Compression::RawDeflate), text, ""},
      {"not compressed", "identity", text, text, ""},
      {"an empty gzip body", "gzip", "", "", ""},
      {"gzip cut at a line end", "gzip", compressedText(text, Compression::Gzip, lineEnd), "", cut},
      {"gzip without its trailer", "gzip", gzip.substr(0, gzip.size() - 8), "", cut},
      {"gzip one byte short", "gzip", gzip.substr(0, gzip.size() - 1), "", cut},
      {"deflate cut at a line end", "deflate", compressedText(text, Compression::Zlib, lineEnd), "",
       cut},
      {"bare deflate cut", "deflate", compressedText(text, Compression::RawDeflate, lineEnd), "",
       cut},
      {"gzip with a wrong check", "gzip", badCheck, "", damaged},
      {"gzip and then more", "gzip", gzip + "up 1\n", "", damaged},
      {"not gzip at all", "gzip", text, "", damaged},
      {"larger than the limit once undone", "gzip", compressedText(zeros, Compression::Gzip), "",
       "an answer larger than 65536 bytes"},
      {"a compression not read", "br", text, "",
       "the answer is compressed in a way this program does not read: br"},
  };
  for (const Case& c : cases) {
    LoopbackListener listener;
    const std::string coding =
        *c.coding != '\0' ? "Content-Encoding: " + std::string(c.coding) + "\r\n" : "";
    std::thread server = serveOnce(listener, httpReply("200 OK", "text/plain", c.body, coding));
    const FetchAnswer answer = fetchUrl(listener.url(), milliseconds(5000), 65536, kHelper);
    listener.close();
    server.join();
    if (c.error.empty()) {
      EXPECT_TRUE(answer.ok) << c.name << ": " << answer.error;
      // Compared inside EXPECT_TRUE, so that a failure prints the two sizes and not the bodies
      // themselves.
      EXPECT_TRUE(answer.body == c.taken)
          << c.name << ": " << answer.body.size() << " bytes taken, not " << c.taken.size();
    } else {
      EXPECT_FALSE(answer.ok) << c.name;
      EXPECT_EQ(answer.error, c.error) << c.name;
    }
  }
}

TEST(HttpFetchTest, AnHttpsUrlIsNotRedirectedToPlainHttp) {
  // The first hop is plain http here; a redirect keeps the URL's own scheme, so an http URL may
  // not move to https either, and the refusal names the protocol.
  LoopbackListener listener;
  std::thread server = serveOnce(
      listener, httpReply("301 Moved", "text/plain", "", "Location: https://127.0.0.1:1/x\r\n"));
  const FetchAnswer answer = fetchUrl(listener.url(), milliseconds(5000), 1 << 20, kHelper);
  listener.close();
  server.join();
  EXPECT_FALSE(answer.ok);
  // The URL asked is plain http, so the word "https" has to come from the refused target.
  EXPECT_NE(answer.error.find("https"), std::string::npos) << answer.error;
}

TEST(HttpFetchTest, ADeadServerFailsAtOnceAndNamesNoUserinfo) {
  LoopbackListener listener;
  const std::string url = "http://admin:s3cret@" + listener.url().substr(7);
  listener.close();  // nobody listens on the port now
  const auto start = steady_clock::now();
  const FetchAnswer answer = fetchUrl(url, milliseconds(5000), 1 << 20, kHelper);
  // A refused connection is known at once; the bound of 2 seconds, well under the deadline of 5,
  // shows that the deadline was not waited out.
  EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.error.find("connect"), std::string::npos) << answer.error;
  EXPECT_EQ(answer.error.find("s3cret"), std::string::npos) << answer.error;
  EXPECT_EQ(answer.error.find("admin"), std::string::npos) << answer.error;
}

TEST(HttpFetchTest, ASilentServerCostsTheDeadline) {
  // The kernel accepts the connection into the backlog; nobody ever reads or answers.
  LoopbackListener listener;
  // Two deadlines show that the wait follows the argument: the first must take from 300 to under
  // 700 ms, the second from 900 to under 1300 ms.
  for (const int deadline : {300, 900}) {
    const auto start = steady_clock::now();
    const FetchAnswer answer = fetchUrl(listener.url(), milliseconds(deadline), 1 << 20, kHelper);
    const auto took = steady_clock::now() - start;
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.error.find("no answer within"), std::string::npos) << answer.error;
    EXPECT_GE(took, milliseconds(deadline));
    // The helper gives up at the deadline; the program's own backstop is 200 ms later.
    EXPECT_LT(took, milliseconds(deadline + 400)) << deadline;
  }
}

TEST(HttpFetchTest, CertificatesAreChecked) {
  // A TLS server with a certificate of its own making: the request is refused for it.
  if (!volsum::testing::runArgv({"openssl", "version"}).ok()) GTEST_SKIP() << "no openssl here";
  // mkdtemp writes the name it chose over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/volsum-tls-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const volsum::testing::CommandResult made = volsum::testing::runArgv(
      {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/key.pem",
       "-out", dir + "/cert.pem"});
  ASSERT_TRUE(made.ok()) << made.describe();
  // openssl has to be told its port, so a listener is opened to find a free one and closed again
  // to release it.
  LoopbackListener probe;
  const std::string port = std::to_string(probe.port());
  probe.close();
  const pid_t server = volsum::testing::startInBackground(
      {"openssl", "s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + port, "-cert",
       dir + "/cert.pem", "-key", dir + "/key.pem"});
  // The test must stop here without a real process id: the kill below would take 0 as the test's
  // own process group and -1 as every process it may signal.
  ASSERT_GT(server, 0);
  FetchAnswer answer;
  const auto due = steady_clock::now() + milliseconds(10000);
  // The server needs a moment before it listens, so a failure to connect is tried again; another
  // reason ends the loop. "onnect" matches the word with a capital or a small c. No new try starts
  // once 10 seconds are over, but the last may still take its own 3.
  do {
    std::this_thread::sleep_for(milliseconds(50));
    answer = fetchUrl("https://127.0.0.1:" + port + "/", milliseconds(3000), 1 << 20, kHelper);
  } while (!answer.ok && answer.error.find("onnect") != std::string::npos &&
           steady_clock::now() < due);
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  // The files go first, as rmdir removes only an empty directory.
  for (const char* name : {"/key.pem", "/cert.pem"}) ::unlink((dir + name).c_str());
  ::rmdir(dir.c_str());
  // "...: SSL certificate problem: self-signed certificate"
  EXPECT_FALSE(answer.ok);
  // The refusal alone would prove little, since a server that never came up is refused too; the
  // beginning of the reason ties it to the certificate.
  EXPECT_EQ(answer.error.rfind("the server's certificate is not trusted: ", 0), 0u) << answer.error;
  EXPECT_NE(answer.error.find("self-signed"), std::string::npos) << answer.error;
}

TEST(HttpFetchTest, ARefusalAfterPartsOfTheBodyIsARefusal) {
  // The helper passes the body on as it arrives: these are refused only after parts of it went
  // out (and were seen), and must not be taken for an answer cut short, nor for a whole one.
  std::string text;
  for (int i = 0; text.size() < (std::size_t{2} << 20); ++i) {
    text += "node_filesystem_avail_bytes{mountpoint=\"/srv/" + std::to_string(i) + "\"} " +
            std::to_string(4096 * i) + "\n";
  }
  // Finds the last newline at or before the middle and steps past it, so half counts whole lines
  // only and the cut leaves no broken line as a hint.
  const std::size_t half = text.rfind('\n', text.size() / 2) + 1;
  const std::string cut = "the answer was cut short: its compressed data ends before its end";
  struct Case {
    const char* name;
    std::string reply;
    std::size_t limit;
    std::string error;  // the reason, or the start of it
  };
  // In the first row the body is over 2 MiB once undone, against a limit of 1 MiB. The others have
  // a limit of 16 MiB, far above the text, so that only the cut can refuse them.
  const std::vector<Case> cases = {
      {"too large once undone",
       httpReply("200 OK", "text/plain", compressedText(text, Compression::Gzip),
                 "Content-Encoding: gzip\r\n"),
       std::size_t{1} << 20, "an answer larger than 1048576 bytes"},
      {"gzip cut halfway",
       httpReply("200 OK", "text/plain", compressedText(text, Compression::Gzip, half),
                 "Content-Encoding: gzip\r\n"),
       std::size_t{16} << 20, cut},
      {"deflate cut halfway",
       httpReply("200 OK", "text/plain", compressedText(text, Compression::Zlib, half),
                 "Content-Encoding: deflate\r\n"),
       std::size_t{16} << 20, cut},
      {"the connection closed halfway",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(text.size()) + "\r\n\r\n" + text.substr(0, half),
       std::size_t{16} << 20, "the answer was cut short"},
  };
  for (const Case& c : cases) {
    LoopbackListener listener;
    std::thread server = serveOnce(listener, c.reply);
    std::size_t seen = 0;
    const FetchAnswer answer =
        fetchUrl(listener.url(), milliseconds(5000), c.limit, kHelper, [&](std::string_view body) {
          // Here the view holds the whole body so far, unlike the parts of fetchUrlInParts: it is
          // compared from the start of the text, and seen is set to its size rather than added to.
          EXPECT_EQ(body, std::string_view(text).substr(0, body.size())) << c.name;
          seen = body.size();
        });
    listener.close();
    server.join();
    EXPECT_GT(seen, 0u) << c.name << ": no part went out before the refusal";
    EXPECT_FALSE(answer.ok) << c.name << ": " << answer.body.size() << " bytes taken";
    // Only the beginning is compared, because in the last row the library's own text may follow
    // the reason.
    EXPECT_EQ(answer.error.substr(0, c.error.size()), c.error) << c.name;
    // What seen was shown must not stay behind in a refused answer, where a caller could take it
    // for a body.
    EXPECT_TRUE(answer.body.empty()) << c.name;
  }
}

TEST(HttpFetchTest, AHelperAnswerIsTakenOnlyWithItsEnd) {
  // Helpers that answer as volsum-fetch does, and then not: what went out before the end (or
  // a refusal) is no answer.
  char pattern[] = "/tmp/volsum-helper-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string directory = pattern;
  // A part is the word data, its size in ten digits, a newline and that many bytes. The doubled
  // backslashes reach the script as \n, and its printf makes newlines of them, so "up 1\n" is 5
  // bytes.
  const std::string part = "data 0000000005\\nup 1\\n";
  struct Case {
    const char* name;
    std::string answer;  // printf's format: what the helper writes
    const char* error;   // "" when the answer is taken
  };
  // A size of zero closes the answer: after data it is whole, after fail an error line must give
  // the reason. A helper that simply ends has not finished, whether between parts or inside one,
  // as where 9 bytes are announced and 5 come.
  const Case cases[] = {
      {"whole", "ok 200 text/plain\\n" + part + "data 0000000000\\n", ""},
      {"no part at all", "ok 200 text/plain\\ndata 0000000000\\n", ""},
      {"the helper ends within its answer", "ok 200 text/plain\\n" + part,
       "ended before its answer did"},
      {"the helper ends within a part", "ok 200 text/plain\\ndata 0000000009\\nup 1\\n",
       "ended before its answer did"},
      {"refused after a part",
       "ok 200 text/plain\\n" + part + "fail 0000000000\\nerror cut-compressed\\n",
       "the answer was cut short: its compressed data ends before its end"},
      {"too large after a part",
       "ok 200 text/plain\\n" + part + "fail 0000000000\\nerror too-large\\n",
       "an answer larger than 4096 bytes"},
      {"a part's header that is none", "ok 200 text/plain\\ndata 00000000x5\\nup 1\\n",
       "wrong answer"},
      {"a refusal without its reason", "ok 200 text/plain\\n" + part + "fail 0000000000\\n",
       "wrong answer"},
  };
  for (const Case& c : cases) {
    const std::string helper = directory + "/helper";
    {
      std::FILE* script = std::fopen(helper.c_str(), "w");
      ASSERT_NE(script, nullptr);
      // The answer stands between single quotes in the script and is printf's format there, so a
      // case may hold neither a single quote nor a percent sign.
      std::fprintf(script, "#!/bin/sh\nread url\nprintf '%s'\n", c.answer.c_str());
      std::fclose(script);
    }
    // A file made by fopen has no execute permission, and the helper is started as a program.
    ASSERT_EQ(::chmod(helper.c_str(), 0755), 0);
    // Nothing needs to listen at this address: the script answers without connecting. The limit of
    // 4096 is the number the "too large" reason must name.
    const FetchAnswer answer = fetchUrl("http://127.0.0.1:1/", milliseconds(5000), 4096, helper);
    if (*c.error == '\0') {
      EXPECT_TRUE(answer.ok) << c.name << ": " << answer.error;
      // The body expected follows from the case itself: "up 1\n" when its answer holds the
      // five-byte part, empty when it holds none.
      EXPECT_EQ(answer.body, c.answer.find("data 0000000005") != std::string::npos ? "up 1\n" : "")
          << c.name;
    } else {
      EXPECT_FALSE(answer.ok) << c.name;
      EXPECT_NE(answer.error.find(c.error), std::string::npos) << c.name << ": " << answer.error;
      EXPECT_TRUE(answer.body.empty()) << c.name;
    }
    ::unlink(helper.c_str());
  }
  ::rmdir(directory.c_str());
}

TEST(HttpFetchTest, AMissingHelperIsAnError) {
  // An empty path is what fetchHelperPath() gives when it finds no helper; the reason must name
  // the missing program. The second call has a path, but no file there, and fails at the start
  // instead.
  const FetchAnswer none = fetchUrl("http://127.0.0.1:1/", milliseconds(100), 10, "");
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.error.find("volsum-fetch"), std::string::npos) << none.error;
  const FetchAnswer wrong =
      fetchUrl("http://127.0.0.1:1/", milliseconds(100), 10, "/nonexistent/volsum-fetch");
  EXPECT_FALSE(wrong.ok);
  EXPECT_NE(wrong.error.find("cannot start"), std::string::npos) << wrong.error;
}

}  // namespace
}  // namespace volsum::machine
