#include "platform/machine/http_fetch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/machine/system_text.h"

// POSIX has the program declare this itself; it passes our environment on to the helper.
extern char** environ;

namespace volsum::machine {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// The parts of a URL that matter here.
struct UrlParts {
  std::string_view scheme;    ///< "http"
  std::string_view userinfo;  ///< "" when none
  std::string_view hostPort;  ///< "server:9100", "[::1]:9100"
  std::string_view path;      ///< "/metrics", "" when none
};

UrlParts splitUrl(std::string_view url) {
  UrlParts parts;
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) {
    parts.path = url;
    return parts;
  }
  parts.scheme = url.substr(0, schemeEnd);
  std::string_view rest = url.substr(schemeEnd + 3);
  // A query or fragment may follow the host directly. Ending the authority there keeps an '@'
  // inside them from being taken for the end of the userinfo.
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  // Whatever stands before the last '@' is userinfo, however a client would split it.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    parts.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  parts.hostPort = authority;
  parts.path = tail.substr(0, tail.find_first_of("?#"));
  return parts;
}

/// True when text holds the user name or the password of userinfo, as written or decoded.
bool holdsSecret(std::string_view text, std::string_view userinfo) {
  const std::size_t colon = userinfo.find(':');
  const std::string_view parts[] = {userinfo.substr(0, colon), colon == std::string_view::npos
                                                                   ? std::string_view()
                                                                   : userinfo.substr(colon + 1)};
  for (const std::string_view part : parts) {
    if (part.empty()) continue;
    if (text.find(part) != std::string_view::npos) return true;
    const std::string decoded = percentDecoded(part);
    if (!decoded.empty() && text.find(decoded) != std::string_view::npos) return true;
  }
  return false;
}

/// The helper's kinds of failure in the program's own words; detail: the library's (or the
/// server's) words on it follow.
struct FailureWords {
  std::string_view kind;
  const char* words;
  bool detail;
};
constexpr FailureWords kFailureWords[] = {
    {"no-host", "no host of that name is known", false},
    {"no-proxy-host", "the proxy's host name is not known", false},
    {"refused", "the connection was refused: nothing listens at that address and port", false},
    {"unreachable", "the server cannot be reached", true},
    {"tls", "the TLS handshake failed (as it does with a plain-HTTP server at an https URL)", true},
    {"certificate", "the server's certificate is not trusted", true},
    {"trust-store", "the trusted certificates of this system cannot be read", true},
    {"cut", "the answer was cut short", true},
    {"cut-compressed", "the answer was cut short: its compressed data ends before its end", false},
    {"damaged-compressed", "the answer's compressed data is damaged", false},
    {"coding", "the answer is compressed in a way this program does not read", true},
    {"broken", "the connection broke off", true},
    {"empty", "the server closed the connection without answering", false},
    {"not-http", "the server's answer is not HTTP", true},
    {"redirect-scheme", "a redirect to another scheme was not followed", true},
    {"redirects", "too many redirects", false},
    {"bad-url", "not a valid URL", true},
    {"scheme", "not an http or https URL", false},
    {"arguments", "the HTTP helper was given wrong arguments", false},
    {"library", "the HTTP library cannot start", false},
    {"other", "", true},
};

/// The value of the helper's answer line that begins with name and a blank, "" when none.
std::string answerLine(std::string_view lines, std::string_view name) {
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == ' ') {
      return std::string(line.substr(name.size() + 1));
    }
    if (end == std::string_view::npos) break;
    lines.remove_prefix(end + 1);
  }
  return std::string();
}

// For "/x" the result is empty, and adding "/name" to it still gives a path in the root directory.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool isExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// Setting -1 makes a second call harmless: the number may belong to another file by then.
void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

/// A body part's header as the helper writes it: "data " or "fail ", ten digits of its
/// length, a line feed.
constexpr std::size_t kRecordBytes = 16;

/// The length a part's header gives; false for anything else.
bool recordSize(std::string_view record, std::size_t& size) {
  if (record.size() != kRecordBytes || record.back() != '\n') return false;
  if (record.compare(0, 5, "data ") != 0 && record.compare(0, 5, "fail ") != 0) return false;
  size = 0;
  for (const char c : record.substr(5, 10)) {
    if (c < '0' || c > '9') return false;
    size = size * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

/// Reads the helper's answer until a deadline: lines through a small buffer, a body's parts
/// straight into their place.
class HelperReader {
 public:
  HelperReader(int fd, std::chrono::steady_clock::time_point due) : fd_(fd), due_(due) {}

  bool late() const { return late_; }

  /// Up to size bytes into to, at least one; 0 when the answer ends first or the deadline
  /// passes.
  std::size_t readSomeOf(char* to, std::size_t size) { return readSome(to, size); }

  /// Exactly size bytes into to; false when the answer ends first or the deadline passes.
  bool readExact(char* to, std::size_t size) {
    while (size > 0) {
      const std::size_t n = readSome(to, size);
      if (n == 0) return false;
      to += n;
      size -= n;
    }
    return true;
  }

  /// One line, without its line feed; false when none ends within the buffer's room.
  bool readLine(std::string& line) {
    for (;;) {
      const char* const start = buffer_ + begin_;
      const void* found = std::memchr(start, '\n', end_ - begin_);
      if (found != nullptr) {
        const std::size_t length =
            static_cast<std::size_t>(static_cast<const char*>(found) - start);
        line.assign(start, length);
        begin_ += length + 1;
        return true;
      }
      if (begin_ > 0) {  // what is left of the line moves to the front
        std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
      }
      if (end_ == sizeof buffer_) return false;
      const std::size_t n = fill(buffer_ + end_, sizeof buffer_ - end_);
      if (n == 0) return false;
      end_ += n;
    }
  }

  /// The rest of the answer (error lines: short), at most the buffer's room more than once.
  std::string readRest() {
    std::string rest(buffer_ + begin_, end_ - begin_);
    begin_ = end_ = 0;
    char more[4096];
    while (rest.size() < 16 * sizeof buffer_) {
      const std::size_t n = fill(more, sizeof more);
      if (n == 0) break;
      rest.append(more, n);
    }
    return rest;
  }

 private:
  /// Up to size bytes: those in the buffer first, else what the pipe holds.
  std::size_t readSome(char* to, std::size_t size) {
    if (begin_ < end_) {
      const std::size_t n = std::min(size, end_ - begin_);
      std::memcpy(to, buffer_ + begin_, n);
      begin_ += n;
      return n;
    }
    return fill(to, size);
  }

  /// Reads the pipe once, waiting till the deadline; 0 at its end, an error or the deadline.
  std::size_t fill(char* to, std::size_t size) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          due_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        late_ = true;
        return 0;
      }
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        late_ = ready == 0;
        return 0;
      }
      const ssize_t n = ::read(fd_, to, size);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  }

  int fd_;
  std::chrono::steady_clock::time_point due_;
  bool late_ = false;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

// Only text is lowered, so prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool isHttpUrl(std::string_view text) {
  return startsWithNoCase(text, "http://") || startsWithNoCase(text, "https://");
}

std::string shownUrl(std::string_view url) {
  const UrlParts parts = splitUrl(url);
  std::string shown;
  if (!parts.scheme.empty()) {
    shown = std::string(parts.scheme) + "://" + std::string(parts.hostPort);
  }
  shown += parts.path;
  return cleanSystemText(shown);
}

std::string machineName(std::string_view url) { return cleanSystemText(splitUrl(url).hostPort); }

// Looks beside the running program first, then in the libexec directory next to it. An empty
// result means not found, which fetchUrl turns into an error.
std::string fetchHelperPath() {
  char self[4096];
  // readlink adds no terminator, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  const std::string directory = directoryOf(std::string(self, static_cast<std::size_t>(n)));
  for (const std::string& candidate :
       {directory + "/volsum-fetch", directory + "/../libexec/volsum/volsum-fetch"}) {
    if (isExecutable(candidate)) return candidate;
  }
  return std::string();
}

namespace {

/// The most of a body read at once when its parts are seen one by one: the helper's parts
/// go through it, never all held. Small enough to stay in the processor's cache while the
/// part is read, and to come from the heap rather than a mapping of its own.
constexpr std::size_t kPartRoom = std::size_t{64} << 10;

/// fetchUrl, or (part given) fetchUrlInParts.
FetchAnswer fetch(const std::string& url, std::chrono::milliseconds deadline, std::size_t maxBytes,
                  const std::string& helper, const BodySeen& seen, const BodyPart& part) {
  FetchAnswer answer;
  const UrlParts parts = splitUrl(url);
  // Every reason is built from the program's own words, its own numbers and outside text that
  // holds neither the user name nor the password: nothing is cut out of a text afterwards.
  const auto fail = [&](const std::string& reason) {
    answer.ok = false;
    answer.body = std::string();  // what went out before a refusal is no answer
    answer.error = cleanSystemText(reason);
    return answer;
  };
  const std::string timeoutWords = "no answer within " + std::to_string(deadline.count()) + " ms";
  const std::string tooLargeWords = "an answer larger than " + std::to_string(maxBytes) + " bytes";
  // An error answer: its kind on the first line, what the library said of it on the next.
  const auto failure = [&](std::string_view lines) {
    const std::string_view kind = lines.substr(0, lines.find('\n'));
    if (kind == "timeout") return fail(timeoutWords);
    if (kind == "too-large") return fail(tooLargeWords);
    const FailureWords* known = nullptr;
    for (const FailureWords& words : kFailureWords) {
      if (words.kind == kind) known = &words;
    }
    if (known == nullptr) return fail("the HTTP helper gave a wrong answer");
    std::string detail;
    if (known->detail) {
      // The library's text may name what it was given; one that holds a part of the userinfo
      // gives way to the library's fixed text for the failure, which never held it.
      const std::string_view rest = lines.substr(std::min(lines.size(), kind.size() + 1));
      detail = answerLine(rest, "detail");
      if (detail.empty() || holdsSecret(detail, parts.userinfo)) detail = answerLine(rest, "fixed");
    }
    const std::string words = known->words;
    if (words.empty()) return fail(detail.empty() ? "the HTTP request failed" : detail);
    return fail(detail.empty() ? words : words + ": " + detail);
  };
  if (url.find_first_of("\r\n") != std::string::npos) return fail("a line break in the URL");
  if (helper.empty()) return fail("the HTTP helper volsum-fetch is not installed");
  const auto due = std::chrono::steady_clock::now() + deadline;

  int toChild[2] = {-1, -1};
  int fromChild[2] = {-1, -1};
  if (::pipe2(toChild, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    const int error = errno;
    closeIfOpen(toChild[0]);
    closeIfOpen(toChild[1]);
    return fail(std::strerror(error));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // nothing else of the program's
  const std::string deadlineText = std::to_string(deadline.count());
  const std::string limitText = std::to_string(maxBytes);
  std::string program = helper;
  char* argv[] = {program.data(), const_cast<char*>(deadlineText.c_str()),
                  const_cast<char*>(limitText.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  closeIfOpen(toChild[0]);
  closeIfOpen(fromChild[1]);
  // A larger pipe moves a large answer in fewer rounds of writing and waking (best effort).
  ::fcntl(fromChild[0], F_SETPIPE_SZ, 1 << 20);
  if (spawned != 0) {
    closeIfOpen(toChild[1]);
    closeIfOpen(fromChild[0]);
    return fail("cannot start " + helper + ": " + std::strerror(spawned));
  }
  // The URL goes through a pipe (a program's arguments are visible to every user), as one line.
  // It is far smaller than a pipe's buffer, so the write cannot block; a helper that died early
  // makes it fail with EPIPE, which is reported below by what the helper did not answer. The
  // helper ends with this program by the parent-death signal; the pipe stays open while it
  // runs, so that one which asks for that signal only after this program has ended sees so.
  {
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    const std::string line = url + "\n";
    const ssize_t written = ::write(toChild[1], line.data(), line.size());
    (void)written;
    ::sigaction(SIGPIPE, &old, nullptr);
  }

  // The helper holds to the same deadline; this one is the backstop (a helper stuck in name
  // resolution, say), with a little room for starting it.
  HelperReader in(fromChild[0], due + std::chrono::milliseconds(200));
  std::string head;
  std::string errorLines;  // an error answer: its lines after "error "
  bool wrong = false;      // the answer is not framed as the helper frames it
  bool tooLarge = false;
  bool whole = false;
  if (in.readLine(head)) {
    if (head.compare(0, 6, "error ") == 0) {
      errorLines = head.substr(6) + "\n" + in.readRest();
    } else if (head.compare(0, 3, "ok ") == 0) {
      // The body's parts, read straight into their place; room for the most taken, at once:
      // pages never written cost nothing, and the bytes never move. Seen in parts, they go
      // through a room of their own instead, as much at once as the pipe gives.
      std::unique_ptr<char[]> room;
      if (part) {
        room = std::make_unique_for_overwrite<char[]>(kPartRoom);
      } else {
        answer.body.reserve(maxBytes);
      }
      std::size_t received = 0;  // the body's bytes so far
      char record[kRecordBytes];
      while (!whole && errorLines.empty() && !wrong && in.readExact(record, kRecordBytes)) {
        std::size_t size = 0;
        if (!recordSize(std::string_view(record, kRecordBytes), size)) {
          wrong = true;
        } else if (std::memcmp(record, "fail ", 5) == 0) {
          // Refused after all, after parts of it went out: the error lines follow.
          std::string refusal;
          if (in.readLine(refusal) && refusal.compare(0, 6, "error ") == 0) {
            errorLines = refusal.substr(6) + "\n" + in.readRest();
          } else {
            wrong = true;
          }
        } else if (size == 0) {
          whole = true;
        } else if (size > maxBytes - received) {
          tooLarge = true;
          break;
        } else if (part) {
          received += size;
          std::size_t left = size;
          while (left > 0) {
            const std::size_t n = in.readSomeOf(room.get(), std::min(left, kPartRoom));
            if (n == 0) break;
            left -= n;
            part(std::string_view(room.get(), n));
          }
          if (left > 0) break;
        } else {
          const std::size_t at = answer.body.size();
          answer.body.resize(at + size);  // within the room: nothing moves
          if (!in.readExact(answer.body.data() + at, size)) break;
          received += size;
          if (seen) seen(answer.body);
        }
      }
    } else {
      wrong = true;
    }
  }
  closeIfOpen(fromChild[0]);
  if (in.late() || tooLarge || wrong) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  closeIfOpen(toChild[1]);
  if (in.late()) return fail(timeoutWords);
  if (tooLarge) return fail(tooLargeWords);
  if (wrong) return fail("the HTTP helper gave a wrong answer");
  if (head.empty()) return fail("the HTTP helper " + helper + " gave no answer");
  if (!errorLines.empty()) return failure(errorLines);
  if (!whole) return fail("the HTTP helper " + helper + " ended before its answer did");
  const std::size_t space = head.find(' ', 3);
  answer.status = std::strtol(head.substr(3, space - 3).c_str(), nullptr, 10);
  if (space != std::string::npos) answer.contentType = head.substr(space + 1);
  answer.ok = true;
  return answer;
}

}  // namespace

FetchAnswer fetchUrl(const std::string& url, std::chrono::milliseconds deadline,
                     std::size_t maxBytes, const std::string& helper, const BodySeen& seen) {
  return fetch(url, deadline, maxBytes, helper, seen, {});
}

FetchAnswer fetchUrlInParts(const std::string& url, std::chrono::milliseconds deadline,
                            std::size_t maxBytes, const std::string& helper, const BodyPart& part) {
  return fetch(url, deadline, maxBytes, helper, {}, part);
}

}  // namespace volsum::machine
