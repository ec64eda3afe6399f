#include "platform/machine/plain_http.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/machine/fetch_answer.h"
#include "platform/machine/percent_text.h"

namespace volsum::fetch {
namespace {

using machine::hexDigitValue;
using machine::percentDecoded;

using Clock = std::chrono::steady_clock;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// A dotted IPv4 address of four decimal parts (0-255, no leading zeros): the form the
/// resolver and the library read alike.
bool dottedQuad(std::string_view host) {
  int parts = 0;
  while (true) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (const char c : part) {
      if (!isDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

/// A host name of letters, digits, '-', '_' and single dots inside it.
bool plainName(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.back() == '.') return false;
  if (host.find("..") != std::string_view::npos) return false;
  for (const char c : host) {
    if (!isAlpha(c) && !isDigit(c) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::string PlainUrl::authority() const {
  return userinfo.empty() ? hostPort : userinfo + "@" + hostPort;
}

std::string PlainUrl::hostHeader() const {
  return port == 80 ? host : host + ":" + std::to_string(port);
}

std::string withoutDotSegments(std::string_view path) {
  std::string out;
  while (!path.empty()) {
    if (path.substr(0, 3) == "../") {
      path.remove_prefix(3);
    } else if (path.substr(0, 2) == "./") {
      path.remove_prefix(2);
    } else if (path.substr(0, 3) == "/./") {
      path.remove_prefix(2);
    } else if (path == "/.") {
      path = "/";
    } else if (path.substr(0, 4) == "/../" || path == "/..") {
      path = path.size() == 3 ? std::string_view("/") : path.substr(3);
      const std::size_t slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (path == "." || path == "..") {
      path = {};
    } else {
      const std::size_t next = path.find('/', 1);
      out.append(path.substr(0, next));
      path = next == std::string_view::npos ? std::string_view() : path.substr(next);
    }
  }
  return out;
}

bool parsePlainUrl(std::string_view url, PlainUrl& parts) {
  for (const char c : url) {
    if (c < 0x21 || c > 0x7e) return false;
  }
  if (url.size() < 7 || !sameNoCase(url.substr(0, 7), "http://")) return false;
  std::string_view rest = url.substr(7);
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  PlainUrl got;
  const std::size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    if (at == 0 || authority.find('@', at + 1) != std::string_view::npos) return false;
    got.userinfo = std::string(authority.substr(0, at));
    if (percentDecoded(got.userinfo).find('\0') != std::string::npos) return false;
    authority.remove_prefix(at + 1);
  }
  got.hostPort = std::string(authority);
  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view inside = authority.substr(1, close - 1);
    for (const char c : inside) {
      if (hexDigitValue(c) < 0 && c != ':' && c != '.') return false;
    }
    got.host = std::string(authority.substr(0, close + 1));
    got.hostName = std::string(inside);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      portText = after.substr(1);
      if (portText.empty()) return false;
    }
  } else {
    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (!plainName(host) || (isDigit(host.front()) && !dottedQuad(host))) return false;
    got.host = got.hostName = std::string(host);
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) return false;
    }
  }
  if (!portText.empty()) {
    if (portText.size() > 5 || portText.front() == '0') return false;
    int port = 0;
    for (const char c : portText) {
      if (!isDigit(c)) return false;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return false;
    got.port = port;
  }
  tail = tail.substr(0, tail.find('#'));
  const std::size_t question = tail.find('?');
  const std::string_view path = tail.substr(0, question);
  if (question != std::string_view::npos) {
    got.query = std::string(tail.substr(question));
    if (got.query.size() == 1) return false;
  }
  got.path = path.empty() ? std::string("/") : withoutDotSegments(path);
  if (got.path.empty()) got.path = "/";
  parts = std::move(got);
  return true;
}

std::string schemeOf(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return std::string();
  std::string scheme;
  for (const char c : url.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::string();
    scheme += lower(c);
  }
  return scheme;
}

std::string resolveLocation(const PlainUrl& base, std::string_view location) {
  while (!location.empty() && (location.front() == ' ' || location.front() == '\t')) {
    location.remove_prefix(1);
  }
  while (!location.empty() && (location.back() == ' ' || location.back() == '\t')) {
    location.remove_suffix(1);
  }
  if (!schemeOf(location).empty()) return std::string(location);
  if (location.substr(0, 2) == "//") return "http:" + std::string(location);
  const std::string origin = "http://" + base.authority();
  if (location.empty() || location.front() == '#') return origin + base.path + base.query;
  if (location.front() == '/') return origin + std::string(location);
  if (location.front() == '?') return origin + base.path + std::string(location);
  const std::size_t slash = base.path.rfind('/');
  return origin + base.path.substr(0, slash + 1) + std::string(location);
}

std::string basicCredentials(std::string_view userinfo) {
  const std::size_t colon = userinfo.find(':');
  const std::string plain =
      percentDecoded(userinfo.substr(0, colon)) + ":" +
      (colon == std::string_view::npos ? std::string()
                                       : percentDecoded(userinfo.substr(colon + 1)));
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (std::size_t i = 0; i < plain.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, plain.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < n ? static_cast<unsigned char>(plain[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      encoded += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3f] : '=';
    }
  }
  return encoded;
}

bool proxyMayApply() {
  for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

namespace {

/// A failure of the client: the kind the program knows, the client's own words on it.
struct Failure {
  const char* kind = nullptr;
  std::string detail;
  explicit operator bool() const { return kind != nullptr; }
};

/// The fixed text of each kind, shown instead of the detail when that names a part of the
/// userinfo.
const char* fixedText(std::string_view kind) {
  struct Fixed {
    std::string_view kind;
    const char* text;
  };
  static constexpr Fixed kFixed[] = {
      {"timeout", "the deadline passed"},
      {"no-host", "the host name was not resolved"},
      {"refused", "the connection was refused"},
      {"unreachable", "no connection could be made"},
      {"cut", "the answer ended early"},
      {"broken", "the connection failed"},
      {"empty", "nothing was received"},
      {"not-http", "not an HTTP answer"},
      {"redirect-scheme", "the redirect was refused"},
      {"redirects", "too many redirects"},
      {"too-large", "the answer is too large"},
  };
  for (const Fixed& f : kFixed) {
    if (f.kind == kind) return f.text;
  }
  return "the request failed";
}

Failure failure(const char* kind, std::string detail = {}) { return {kind, std::move(detail)}; }

/// The longest header line taken, and the longest head.
constexpr std::size_t kLineBytes = std::size_t{100} << 10;
constexpr std::size_t kHeadBytes = std::size_t{300} << 10;

/// One connection to the server, its I/O held to the deadline.
class Connection {
 public:
  explicit Connection(Clock::time_point due) : due_(due) {}
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Connects to the first address of the host that takes the connection.
  Failure open(const PlainUrl& url) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(url.port);
    if (::getaddrinfo(url.hostName.c_str(), port.c_str(), &hints, &found) != 0 ||
        found == nullptr) {
      return failure("no-host");
    }
    int lastError = 0;
    Failure result;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
      const int fd =
          ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) {
        lastError = errno;
        continue;
      }
      int error = 0;
      if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
          const int ready = wait(fd, POLLOUT);
          if (ready == 0) {
            ::close(fd);
            result = failure("timeout");
            break;
          }
          socklen_t size = sizeof error;
          if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            error = errno;
          }
        }
      }
      if (error == 0) {
        fd_ = fd;
        break;
      }
      ::close(fd);
      lastError = error;
    }
    ::freeaddrinfo(found);
    if (result || fd_ >= 0) return result;
    if (lastError == ECONNREFUSED) return failure("refused");
    return failure("unreachable", "connecting to " + url.host + " port " +
                                      std::to_string(url.port) + ": " + std::strerror(lastError));
  }

  Failure send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        return failure("broken", std::string("sending failed: ") + std::strerror(errno));
      }
      const int ready = wait(fd_, POLLOUT);
      if (ready == 0) return failure("timeout");
      if (ready < 0)
        return failure("broken", std::string("sending failed: ") + std::strerror(errno));
    }
    return {};
  }

  enum class Got { Data, End, Failed, Late };

  /// More bytes into the buffer (after those not yet taken).
  Got fill() {
    if (begin_ == end_) begin_ = end_ = 0;
    if (end_ == sizeof buffer_ && begin_ > 0) {
      std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer_ + end_, sizeof buffer_ - end_, 0);
      if (n > 0) {
        end_ += static_cast<std::size_t>(n);
        everReceived_ = true;
        return Got::Data;
      }
      if (n == 0) return Got::End;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        error_ = errno;
        return Got::Failed;
      }
      const int ready = wait(fd_, POLLIN);
      if (ready == 0) return Got::Late;
      if (ready < 0) {
        error_ = errno;
        return Got::Failed;
      }
    }
  }

  std::string_view pending() const { return {buffer_ + begin_, end_ - begin_}; }
  void consume(std::size_t n) { begin_ += n; }
  bool everReceived() const { return everReceived_; }

  /// The failure a fill that did not give data stands for, while reading what.
  Failure failed(Got got, const char* within) const {
    switch (got) {
      case Got::Late:
        return failure("timeout");
      case Got::Failed:
        return failure("broken", std::string("receiving failed: ") + std::strerror(error_));
      case Got::End:
      case Got::Data:
        break;
    }
    if (!everReceived_) return failure("empty");
    return failure("cut", std::string("the connection closed within ") + within);
  }

  /// One line without its line ending (LF or CR LF), of at most limit bytes. prefix: what a
  /// line must begin with, seen as soon as its first bytes are.
  Failure readLine(std::string& line, const char* within, std::string_view prefix = {}) {
    line.clear();
    for (;;) {
      const std::string_view have = pending();
      const std::size_t lf = have.find('\n');
      line.append(have.substr(0, lf));
      consume(lf == std::string_view::npos ? have.size() : lf + 1);
      const std::size_t seen = std::min(line.size(), prefix.size());
      if (line.compare(0, seen, prefix.substr(0, seen)) != 0) {
        return failure("not-http", "the answer does not begin with an HTTP status line");
      }
      if (line.size() > kLineBytes)
        return failure("other", "a header line of the answer is too long");
      if (lf != std::string_view::npos) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return {};
      }
      const Got got = fill();
      if (got != Got::Data) return failed(got, within);
    }
  }

 private:
  /// Waits till fd is ready for events: 1, 0 at the deadline, -1 on an error.
  int wait(int fd, short events) const {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(due_ - Clock::now()).count();
      if (left <= 0) return 0;
      pollfd p{fd, events, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready != 0) return ready > 0 ? 1 : -1;
    }
  }

  Clock::time_point due_;
  int fd_ = -1;
  int error_ = 0;
  bool everReceived_ = false;
  char buffer_[256 << 10];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

/// What an answer's head says that matters here.
struct Head {
  long status = 0;
  std::string type;
  std::vector<std::string> codings;
  std::string location;
  bool chunked = false;
  std::optional<unsigned long long> length;
};

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

/// The status of a status line ("HTTP/1.1 200 OK", the reason may be left out); 0 when it
/// is none.
long statusOf(std::string_view line) {
  if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || !isDigit(line[7]) ||
      line[8] != ' ' || !isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11]) ||
      line[9] == '0' || (line.size() > 12 && line[12] != ' ')) {
    return 0;
  }
  return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

/// Reads the head of the answer, those of informational (1xx) answers before it skipped.
Failure readHead(Connection& c, Head& head) {
  std::string line;
  for (;;) {
    head = Head();
    if (Failure f = c.readLine(line, "the answer's status line", "HTTP/")) return f;
    head.status = statusOf(line);
    if (head.status == 0)
      return failure("not-http", "a malformed status line: " + line.substr(0, 60));
    std::size_t headBytes = line.size();
    for (;;) {
      if (Failure f = c.readLine(line, "the answer's header lines")) return f;
      headBytes += line.size() + 2;
      if (headBytes > kHeadBytes) return failure("other", "the header of the answer is too long");
      if (line.empty()) break;
      if (line.front() == ' ' || line.front() == '\t') {
        return failure("not-http", "a header line folded onto the next (obsolete, not read)");
      }
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string_view name = std::string_view(line).substr(0, colon);
      const std::string value = trimmed(std::string_view(line).substr(colon + 1));
      if (sameNoCase(name, "content-length")) {
        if (value.empty() || !std::all_of(value.begin(), value.end(), isDigit)) {
          return failure("not-http", "a malformed Content-Length: " + value.substr(0, 40));
        }
        unsigned long long length = 0;
        for (const char d : value) {
          const unsigned digit = static_cast<unsigned>(d - '0');
          length = length > (~0ull - digit) / 10 ? ~0ull : length * 10 + digit;
        }
        if (head.length && *head.length != length) {
          return failure("not-http", "two Content-Length headers that differ");
        }
        head.length = length;
      } else if (sameNoCase(name, "transfer-encoding")) {
        std::vector<std::string> codings;
        addCodings(value, codings);
        for (const std::string& coding : codings)
          head.chunked = head.chunked || coding == "chunked";
      } else if (sameNoCase(name, "content-type")) {
        head.type = value;
      } else if (sameNoCase(name, "content-encoding")) {
        addCodings(value, head.codings);
      } else if (sameNoCase(name, "location")) {
        if (head.location.empty()) head.location = value;
      }
    }
    if (head.status == 101) return failure("not-http", "the server switched protocols");
    if (head.status >= 200) return {};
  }
}

/// Hands the body, as its head frames it, to transfer.
Failure readBody(Connection& c, const Head& head, Transfer& transfer) {
  const auto takeSome = [&](std::size_t most) {
    const std::string_view have = c.pending().substr(0, most);
    c.consume(have.size());
    return transfer.take(have.data(), have.size());
  };
  if (head.status == 204 || head.status == 304) return {};
  if (head.chunked) {
    std::string line;
    for (;;) {
      if (Failure f = c.readLine(line, "the chunked body")) return f;
      const std::size_t end = line.find_first_of("; \t");
      const std::string_view digits = std::string_view(line).substr(0, end);
      if (digits.empty() || digits.size() > 16 ||
          !std::all_of(digits.begin(), digits.end(),
                       [](char d) { return hexDigitValue(d) >= 0; })) {
        return failure("broken", "a malformed chunk in the chunked body");
      }
      unsigned long long size = 0;
      for (const char d : digits) size = size * 16 + static_cast<unsigned>(hexDigitValue(d));
      if (size == 0) break;
      while (size > 0) {
        if (c.pending().empty()) {
          const Connection::Got got = c.fill();
          if (got != Connection::Got::Data) return c.failed(got, "the chunked body");
        }
        const std::size_t n =
            static_cast<std::size_t>(std::min<unsigned long long>(size, c.pending().size()));
        if (!takeSome(n)) return {};
        size -= n;
      }
      if (Failure f = c.readLine(line, "the chunked body")) return f;
      if (!line.empty()) return failure("broken", "a chunk longer than its size");
    }
    do {  // the trailer lines, to the blank line
      if (Failure f = c.readLine(line, "the chunked body")) return f;
    } while (!line.empty());
    return {};
  }
  if (head.length) {
    unsigned long long left = *head.length;
    while (left > 0) {
      if (c.pending().empty()) {
        const Connection::Got got = c.fill();
        if (got == Connection::Got::End) {
          return failure(
              "cut", "transfer closed with " + std::to_string(left) + " bytes remaining to read");
        }
        if (got != Connection::Got::Data) return c.failed(got, "the body");
      }
      const std::size_t n =
          static_cast<std::size_t>(std::min<unsigned long long>(left, c.pending().size()));
      if (!takeSome(n)) return {};
      left -= n;
    }
    return {};
  }
  for (;;) {  // the body ends with the connection
    if (!c.pending().empty() && !takeSome(c.pending().size())) return {};
    const Connection::Got got = c.fill();
    if (got == Connection::Got::End) return {};
    if (got != Connection::Got::Data) return c.failed(got, "the body");
  }
}

int answerFailure(const Failure& f) { return answerError(f.kind, f.detail, fixedText(f.kind)); }

std::string request(const PlainUrl& url) {
  std::string text =
      "GET " + url.path + url.query + " HTTP/1.1\r\nHost: " + url.hostHeader() + "\r\n";
  if (!url.userinfo.empty()) {
    text += "Authorization: Basic " + basicCredentials(url.userinfo) + "\r\n";
  }
  text +=
      "User-Agent: volsum\r\n"
      "Accept: text/plain;version=0.0.4;q=1.0, */*;q=0.1\r\n"
      "Accept-Encoding: gzip, deflate\r\n"
      "Connection: close\r\n\r\n";
  return text;
}

}  // namespace

int fetchPlain(PlainUrl url, Clock::time_point due, std::size_t limit, bool& handOver) {
  constexpr long kMostRedirects = 5;
  for (long followed = 0;; ++followed) {
    Connection c(due);
    if (Failure f = c.open(url)) return answerFailure(f);
    if (Failure f = c.send(request(url))) return answerFailure(f);
    Head head;
    if (Failure f = readHead(c, head)) return answerFailure(f);
    if (head.status >= 300 && head.status <= 399 && !head.location.empty()) {
      if (followed == kMostRedirects) {
        return answerFailure(failure("redirects", "more than 5 redirects"));
      }
      const std::string next = resolveLocation(url, head.location);
      const std::string scheme = schemeOf(next);
      if (scheme != "http") {
        return answerFailure(failure("redirect-scheme",
                                     "the redirect leads to an " + scheme.substr(0, 16) + " URL"));
      }
      PlainUrl to;
      if (!parsePlainUrl(next, to)) {
        handOver = true;
        return 0;
      }
      if (to.userinfo.empty() && sameNoCase(to.host, url.host) && to.port == url.port) {
        to.userinfo = url.userinfo;
      }
      url = std::move(to);
      continue;
    }
    Transfer transfer(limit);
    transfer.describeAs(head.status, head.type, head.codings);
    if (head.length && *head.length > limit) {
      return transfer.end("too-large", "the answer's length is over the limit",
                          fixedText("too-large"));
    }
    const Failure f = readBody(c, head, transfer);
    return f ? transfer.end(f.kind, f.detail, fixedText(f.kind)) : transfer.end();
  }
}

}  // namespace volsum::fetch
