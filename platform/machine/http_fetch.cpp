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
#include <optional>

#include "platform/machine/system_text.h"

extern char** environ;

namespace volsum::machine {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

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

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char l = lower(c);
  return l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

/// text with its %XX escapes undone.
std::string percentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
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

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool isExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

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

std::string fetchHelperPath() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  const std::string directory = directoryOf(std::string(self, static_cast<std::size_t>(n)));
  for (const std::string& candidate :
       {directory + "/volsum-fetch", directory + "/../libexec/volsum/volsum-fetch"}) {
    if (isExecutable(candidate)) return candidate;
  }
  return std::string();
}

FetchAnswer fetchUrl(const std::string& url, std::chrono::milliseconds deadline,
                     std::size_t maxBytes, const std::string& helper) {
  FetchAnswer answer;
  const UrlParts parts = splitUrl(url);
  // Every reason is built from the program's own words, its own numbers and outside text that
  // holds neither the user name nor the password: nothing is cut out of a text afterwards.
  const auto fail = [&](const std::string& reason) {
    answer.ok = false;
    answer.error = cleanSystemText(reason);
    return answer;
  };
  const std::string timeoutWords = "no answer within " + std::to_string(deadline.count()) + " ms";
  const std::string tooLargeWords = "an answer larger than " + std::to_string(maxBytes) + " bytes";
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
  const auto hardDue = due + std::chrono::milliseconds(200);
  const std::size_t readLimit = maxBytes + 4096;
  // Reserved whole at once: pages not written cost nothing, and growing copies nothing.
  std::string out;
  out.reserve(std::min<std::size_t>(readLimit, std::size_t{64} << 20));
  bool timedOut = false;
  bool tooLarge = false;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        hardDue - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fromChild[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = ready == 0;
      break;
    }
    const ssize_t n = ::read(fromChild[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > readLimit) {
      tooLarge = true;
      break;
    }
  }
  closeIfOpen(fromChild[0]);
  if (timedOut || tooLarge) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  closeIfOpen(toChild[1]);
  if (timedOut) return fail(timeoutWords);
  if (tooLarge) return fail(tooLargeWords);

  const std::size_t lineEnd = out.find('\n');
  const std::string head = out.substr(0, lineEnd);
  if (lineEnd == std::string::npos || head.empty()) {
    return fail("the HTTP helper " + helper + " gave no answer");
  }
  if (head.compare(0, 6, "error ") == 0) {
    const std::string_view kind = std::string_view(head).substr(6);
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
      const std::string_view rest = std::string_view(out).substr(lineEnd + 1);
      detail = answerLine(rest, "detail");
      if (detail.empty() || holdsSecret(detail, parts.userinfo)) detail = answerLine(rest, "fixed");
    }
    const std::string words = known->words;
    if (words.empty()) return fail(detail.empty() ? "the HTTP request failed" : detail);
    return fail(detail.empty() ? words : words + ": " + detail);
  }
  if (head.compare(0, 3, "ok ") != 0) return fail("the HTTP helper gave a wrong answer");
  const std::size_t space = head.find(' ', 3);
  answer.status = std::strtol(head.substr(3, space - 3).c_str(), nullptr, 10);
  if (space != std::string::npos) answer.contentType = head.substr(space + 1);
  out.erase(0, lineEnd + 1);  // the body stays where it was read: no second copy
  answer.body = std::move(out);
  if (answer.body.size() > maxBytes) return fail(tooLargeWords);
  answer.ok = true;
  return answer;
}

}  // namespace volsum::machine
