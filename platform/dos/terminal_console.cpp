#include "platform/dos/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/pc_colour_map.h"
#include "platform/dos/shown_text.h"

namespace volsum::dos {
namespace {

// What a signal handler needs to give the terminal back: plain data, written before the
// handlers are installed and read only by them.
struct RestoreState {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  char bytes[128] = {};
  std::size_t length = 0;
  volatile sig_atomic_t termiosChanged = 0;
  struct termios savedTermios {};
};
RestoreState restoreState;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[4];

void writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

extern "C" void restoreOnSignal(int sig) {
  if (restoreState.active != 0) {
    writeAll(restoreState.fd, restoreState.bytes, restoreState.length);
    if (restoreState.termiosChanged != 0) {
      tcsetattr(restoreState.fd, TCSANOW, &restoreState.savedTermios);
    }
  }
  for (std::size_t k = 0; k < 4; ++k) {
    if (kSignals[k] == sig) sigaction(sig, &previousActions[k], nullptr);
  }
  raise(sig);
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = restoreOnSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t k = 0; k < 4; ++k) sigaction(kSignals[k], &action, &previousActions[k]);
}

void removeSignalHandlers() {
  for (std::size_t k = 0; k < 4; ++k) sigaction(kSignals[k], &previousActions[k], nullptr);
}

// Reads the answer to the cursor-position question ("ESC [ row ; column R") one byte at a
// time, never past its 'R'. Bytes that are not part of it (keys typed in the meantime) are
// kept in others, in the order they came.
class CursorAnswer {
 public:
  /// Takes one byte; true once the whole answer has come.
  bool feed(char c) {
    const bool digit = c >= '0' && c <= '9';
    if (seen_.size() > kLongest) {
      others_ += seen_;
      seen_.clear();
    }
    if (seen_.empty()) {
      if (c == '\033') {
        seen_ += c;
      } else {
        others_ += c;
      }
      return false;
    }
    if (seen_.size() == 1) {
      if (c == '[') {
        seen_ += c;
        return false;
      }
    } else if (digit || (c == ';' && seen_.find(';') == std::string::npos && seen_.size() > 2)) {
      seen_ += c;
      return false;
    } else if (c == 'R' && seen_.back() != ';' && seen_.find(';') != std::string::npos) {
      const bool read = std::sscanf(seen_.c_str(), "\033[%d;%d", &at_.row, &at_.column) == 2;
      seen_.clear();
      return read;
    }
    // Not the answer after all: what was taken for its start was typed, and c is read anew.
    others_ += seen_;
    seen_.clear();
    return feed(c);
  }
  TextPosition at() const { return at_; }
  /// The bytes that came and are not the answer, an unfinished start of one included.
  std::string others() const { return others_ + seen_; }

 private:
  static constexpr std::size_t kLongest = 16;  // "ESC [ row ; column" of any real screen
  std::string seen_;
  std::string others_;
  TextPosition at_{0, 0};
};

// Asks the terminal where the cursor stands; false on no answer. Keys typed ahead belong to
// whatever runs next: with input waiting the terminal is not asked at all, and keys that
// come in while the answer is awaited go back into the terminal's input.
bool queryCursor(int fd, const std::string& request, std::chrono::milliseconds timeout,
                 TextPosition& at) {
  if (request.empty()) return false;
  struct termios saved {};
  if (tcgetattr(fd, &saved) != 0) return false;
  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  restoreState.savedTermios = saved;
  restoreState.termiosChanged = 1;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    restoreState.termiosChanged = 0;
    return false;
  }
  // Only without ICANON does the count include a line not yet ended with Enter.
  int pending = 0;
  const bool quiet = ioctl(fd, FIONREAD, &pending) == 0 && pending == 0;
  CursorAnswer answer;
  bool found = false;
  if (quiet) {
    writeAll(fd, request.data(), request.size());
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!found) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      struct pollfd p {
        fd, POLLIN, 0
      };
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char c = 0;
      const ssize_t n = ::read(fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      found = answer.feed(c);
    }
  }
  tcsetattr(fd, TCSANOW, &saved);
  restoreState.termiosChanged = 0;
  // The terminal's own input queue takes the typed keys back (where the system allows it).
  for (const char c : answer.others()) {
    if (ioctl(fd, TIOCSTI, &c) != 0) break;
  }
  if (!found) return false;
  at = answer.at();
  return at.row >= 1 && at.column >= 1;
}

}  // namespace

std::unique_ptr<TerminalConsole> TerminalConsole::open(int fd, bool ownsFd, const char* term,
                                                       std::chrono::milliseconds timeout) {
  TerminalCapabilities caps;
  if (!isatty(fd) || !readTerminfo(fd, term, caps)) {
    if (ownsFd) ::close(fd);
    return nullptr;
  }
  int rows = caps.screenRows > 0 ? caps.screenRows : 25;
  int columns = caps.screenColumns > 0 ? caps.screenColumns : 80;
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  TextPosition start{rows, 1};
  if (!queryCursor(fd, caps.cursorReport, timeout, start)) start = {rows, 1};
  std::unique_ptr<TerminalConsole> console(
      new TerminalConsole(fd, ownsFd, std::move(caps), rows, columns, start));
  console->showAsAscii(!localeWritesUtf8());
  return console;
}

TerminalConsole::TerminalConsole(int fd, bool ownsFd, TerminalCapabilities caps, int rows,
                                 int columns, TextPosition start)
    : TextConsole(rows, columns, start, 7, 0), fd_(fd), ownsFd_(ownsFd), caps_(std::move(caps)) {
  // Line wrap is the console's own business: the terminal's would scroll on its own.
  std::string restore = caps_.resetAttributes + caps_.wrapOn;
  restore.resize(std::min(restore.size(), sizeof restoreState.bytes));
  std::memcpy(restoreState.bytes, restore.data(), restore.size());
  restoreState.length = restore.size();
  restoreState.fd = fd_;
  // One terminal console at a time owns the handlers; a second one would chain to itself.
  if (restoreState.active == 0) installSignalHandlers();
  restoreState.active = 1;
  out_ += caps_.wrapOff;
  flush();
}

TerminalConsole::~TerminalConsole() {
  out_ += caps_.resetAttributes;
  out_ += caps_.wrapOn;
  const TextPosition at = getTextPosition();
  moveTo(at.row, at.column);
  flush();
  removeSignalHandlers();
  restoreState.active = 0;
  if (ownsFd_) ::close(fd_);
}

void TerminalConsole::moveTo(int row, int column) {
  out_ += expandCapability(caps_.cursorAddress, row - 1, column - 1);
}

void TerminalConsole::emitColours(std::int16_t textColour, std::int32_t backColour) {
  out_ += caps_.resetAttributes;
  if (textColour == 7 && backColour == 0) return;  // the terminal's own colours
  if (caps_.colourCount >= 8 && !caps_.setBackground.empty() && !caps_.setForeground.empty()) {
    out_ += expandCapability(caps_.setBackground, terminalColourOf(backColour));
    int fg = terminalColourOf(textColour);
    if (isBrightColour(textColour)) {
      if (caps_.colourCount >= 16) {
        fg += 8;
      } else {
        out_ += caps_.bold;
      }
    }
    out_ += expandCapability(caps_.setForeground, fg);
  } else if (isBrightColour(textColour)) {
    out_ += caps_.bold;
  }
}

void TerminalConsole::drawRun(int row, int column, const std::vector<Glyph>& glyphs,
                              std::int16_t textColour, std::int32_t backColour) {
  moveTo(row, column);
  emitColours(textColour, backColour);
  for (const Glyph& g : glyphs) out_ += g;
  out_ += caps_.resetAttributes;
  flush();
}

void TerminalConsole::scrollDevice() {
  // A scroll at the bottom row in the terminal's own colours: the new row is blank and the
  // top row goes to the scrollback.
  out_ += caps_.resetAttributes;
  moveTo(rows(), 1);
  out_ += caps_.scrollForward;
  flush();
}

void TerminalConsole::cursorMoved(int row, int column) {
  moveTo(row, column);
  flush();
}

void TerminalConsole::flush() {
  writeAll(fd_, out_.data(), out_.size());
  out_.clear();
}

std::unique_ptr<TerminalConsole> openControllingTerminal() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return TerminalConsole::open(fd, true, std::getenv("TERM"), std::chrono::milliseconds(500));
}

}  // namespace volsum::dos
