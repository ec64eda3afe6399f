#include "platform/pm/terminal/terminal_device.h"

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/pm/terminal/terminal_colors.h"
#include "platform/pm/terminal_check/terminal_device_usable.h"

namespace volsum::pm {
namespace {

// Milliseconds after a lone ESC before it counts as the Esc key.
constexpr int kEscapeDelay = 40;

// What the signal handlers need, prepared beforehand: only async-signal-safe calls use it.
struct TerminalState {
  volatile sig_atomic_t active = 0;
  termios saved{};    // the terminal as we found it
  termios program{};  // the terminal as the window system uses it
  char leave[256] = {};
  std::size_t leaveLength = 0;
  char enter[256] = {};
  std::size_t enterLength = 0;
  int wakePipe[2] = {-1, -1};
};
TerminalState gState;
SCREEN* gScreen = nullptr;

// What the last paint gave curses, cell by cell: a cell that is the same again is not given
// again (curses keeps it). Forgotten when curses starts anew, the size changes or the whole
// screen is drawn again.
struct ShownCells {
  int rows = -1, cols = -1;
  std::vector<Cell> cells;
};
ShownCells gShown;
// No cell of a grid holds this character: a place that must be given to curses.
constexpr char32_t kUnknownCell = 0xFFFFFFFF;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void writeAll(const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, data, length);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Job control stops a process of the background that changes the terminal's modes (or writes
// with TOSTOP set) by SIGTTOU. Held off, the change is made whoever owns the terminal: when
// Ctrl+Z stops the shell that started us at the same moment as us, that shell may already have
// taken the terminal back before our modes are given back.
class HoldOffTtou {
 public:
  HoldOffTtou() {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old_);
  }
  ~HoldOffTtou() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  HoldOffTtou(const HoldOffTtou&) = delete;
  HoldOffTtou& operator=(const HoldOffTtou&) = delete;

 private:
  sigset_t old_;
};

void leaveTerminal() {
  HoldOffTtou held;
  writeAll(gState.leave, gState.leaveLength);
  tcsetattr(STDIN_FILENO, TCSANOW, &gState.saved);
}

// Takes the terminal again once continued. Continued in the background (bg) the modes are
// not ours to change: the first change stops the whole job by SIGTTOU, as the shell expects
// of a program of the foreground, and the next fg finishes it here.
void enterTerminal() {
  while (tcsetattr(STDIN_FILENO, TCSANOW, &gState.program) != 0 && errno == EINTR) {
  }
  HoldOffTtou held;
  writeAll(gState.enter, gState.enterLength);
}

void wake(char reason) {
  if (gState.wakePipe[1] >= 0) {
    ssize_t n = write(gState.wakePipe[1], &reason, 1);
    (void)n;
  }
}

void onEndSignal(int sig) {
  int saved = errno;
  if (gState.active) leaveTerminal();
  gState.active = 0;
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

// Set while onStop gives the terminal back, stops and takes it again, so that the SIGCONT
// that ends the stop does not take it a second time.
volatile sig_atomic_t gInStop = 0;

void onStop(int) {
  int saved = errno;
  // A SIGCONT or resize in the middle waits until the terminal is ours again.
  sigset_t held, old;
  sigemptyset(&held);
  sigaddset(&held, SIGCONT);
  sigaddset(&held, SIGWINCH);
  sigprocmask(SIG_BLOCK, &held, &old);
  gInStop = 1;
  if (gState.active) leaveTerminal();
  // Stop for real: the default action, with the signal no longer blocked by this handler.
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Continued: block the stop again until the handler is back, then take the terminal.
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  struct sigaction sa {};
  sa.sa_handler = onStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  if (gState.active) {
    enterTerminal();
    wake('R');
  }
  // The SIGCONT held meanwhile is handled as the mask is restored, while gInStop still says so.
  sigprocmask(SIG_SETMASK, &old, nullptr);
  gInStop = 0;
  errno = saved;
}

// A continue after a stop that did not pass through onStop (SIGSTOP): the terminal was never
// given back, but its owner may have changed its modes meanwhile.
void onContinue(int) {
  int saved = errno;
  if (gState.active && !gInStop) {
    enterTerminal();
    wake('R');
  }
  errno = saved;
}

void onResize(int) {
  int saved = errno;
  wake('W');
  errno = saved;
}

void restoreAtExit() {
  if (gState.active) leaveTerminal();
  gState.active = 0;
}

void install(int sig, void (*handler)(int), unsigned flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = static_cast<int>(flags);
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void append(char* buffer, std::size_t& length, std::size_t capacity, const char* text) {
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return;
  std::size_t n = std::strlen(text);
  if (length + n >= capacity) return;
  std::memcpy(buffer + length, text, n);
  length += n;
}

const char* capability(const char* name) {
  char* value = tigetstr(name);
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

std::string gLastError;

}  // namespace

std::unique_ptr<TerminalDevice> TerminalDevice::open(std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  if (gState.active) return fail(terminalRefusal(TerminalRefusal::InUse));
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return fail(terminalRefusal(TerminalRefusal::NotATerminal));
  }
  std::setlocale(LC_CTYPE, "");  // wide characters only: numbers keep the C locale
  std::unique_ptr<TerminalDevice> device(new TerminalDevice());
  const char* codeset = nl_langinfo(CODESET);
  device->unicode_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  if (tcgetattr(STDIN_FILENO, &gState.saved) != 0) {
    return fail("the settings of the terminal cannot be read");
  }
  gScreen = newterm(nullptr, stdout, stdin);
  gShown = ShownCells{};
  if (gScreen == nullptr) {
    return fail(terminalRefusal(TerminalRefusal::UnknownType));
  }
  set_term(gScreen);
  // A terminal that cannot place the cursor (TERM=dumb) would leave the user before a blank
  // screen whose keys still act unseen: refused, the terminal left as it was.
  if (capability("cup") == nullptr) {
    endwin();
    delscreen(gScreen);
    gScreen = nullptr;
    tcsetattr(STDIN_FILENO, TCSANOW, &gState.saved);
    return fail(terminalRefusal(TerminalRefusal::CannotPlaceCursor));
  }
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  curs_set(0);
  if (has_colors()) {
    start_color();
    use_default_colors();
    device->colors_ = COLORS;
  }
  refresh();
  // Ctrl+S and Ctrl+Q are keys here, not flow control.
  tcgetattr(STDIN_FILENO, &gState.program);
  gState.program.c_iflag &= ~static_cast<tcflag_t>(IXON);
  tcsetattr(STDIN_FILENO, TCSANOW, &gState.program);
  gState.leaveLength = 0;
  append(gState.leave, gState.leaveLength, sizeof gState.leave, "\033[?1006l\033[?1000l");
  append(gState.leave, gState.leaveLength, sizeof gState.leave, capability("sgr0"));
  append(gState.leave, gState.leaveLength, sizeof gState.leave, capability("cnorm"));
  append(gState.leave, gState.leaveLength, sizeof gState.leave, capability("rmcup"));
  gState.enterLength = 0;
  append(gState.enter, gState.enterLength, sizeof gState.enter, capability("smcup"));
  append(gState.enter, gState.enterLength, sizeof gState.enter, "\033[?1000h\033[?1006h");
  writeAll("\033[?1000h\033[?1006h", 16);
  if (gState.wakePipe[0] < 0) {
    if (pipe(gState.wakePipe) != 0) {
      gState.wakePipe[0] = gState.wakePipe[1] = -1;
    } else {
      for (int fd : gState.wakePipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
  gState.active = 1;
  setTerminalDeviceOpen(true);
  static bool registered = false;
  if (!registered) {
    std::atexit(restoreAtExit);
    registered = true;
  }
  for (int sig : kEndSignals) install(sig, onEndSignal, 0);
  for (int sig : kFatalSignals) install(sig, onEndSignal, SA_RESETHAND);
  install(SIGTSTP, onStop, 0);
  install(SIGCONT, onContinue, SA_RESTART);
  install(SIGWINCH, onResize, SA_RESTART);
  return device;
}

TerminalDevice::~TerminalDevice() {
  for (int sig : kEndSignals) signal(sig, SIG_DFL);
  for (int sig : kFatalSignals) signal(sig, SIG_DFL);
  signal(SIGTSTP, SIG_DFL);
  signal(SIGCONT, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
  writeAll("\033[?1006l\033[?1000l", 16);
  curs_set(1);
  endwin();
  tcsetattr(STDIN_FILENO, TCSANOW, &gState.saved);
  gState.active = 0;
  setTerminalDeviceOpen(false);
  if (gScreen != nullptr) {
    delscreen(gScreen);
    gScreen = nullptr;
  }
}

CellPos TerminalDevice::size() {
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  return CellPos{cols, rows};
}

void TerminalDevice::present(const CellGrid& grid, std::optional<CellPos> cursor) {
  const bool redraw = fullRedraw_;
  if (fullRedraw_) {
    clearok(curscr, TRUE);
    fullRedraw_ = false;
  }
  CellPos screen = size();
  int rows = std::min(grid.rows(), screen.row);
  int cols = std::min(grid.cols(), screen.col);
  if (redraw || gShown.rows != rows || gShown.cols != cols) {
    gShown.rows = rows;
    gShown.cols = cols;
    gShown.cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols),
                        Cell{kUnknownCell, {}, {}, 0});
  }
  // A screen has a handful of colour pairs: each is looked up once per paint, then remembered
  // here (by its two colours, direct-mapped).
  struct KnownPair {
    std::uint64_t colours = ~std::uint64_t{0};  ///< fg << 24 | bg; all ones: empty
    int pair = 0;
  };
  std::array<KnownPair, 64> known{};
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const Cell& cell = grid.at(col, row);
      Cell& shown = gShown.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                                 static_cast<std::size_t>(col)];
      if (shown == cell) continue;
      shown = cell;
      char32_t ch = unicode_ ? cell.ch : asciiFallback(cell.ch);
      wchar_t text[2] = {static_cast<wchar_t>(ch), L'\0'};
      if (wcwidth(text[0]) != 1) text[0] = L'?';
      attr_t attrs = A_NORMAL;
      if ((cell.attr & kUnderline) != 0) attrs |= A_UNDERLINE;
      if ((cell.attr & kBold) != 0) attrs |= A_BOLD;
      int pair = 0;
      if (colors_ > 0) {
        const auto rgb = [](Rgb c) {
          return std::uint64_t{c.r} << 16 | std::uint64_t{c.g} << 8 | std::uint64_t{c.b};
        };
        const std::uint64_t colours = rgb(cell.fg) << 24 | rgb(cell.bg);
        KnownPair& slot = known[(colours * 0x9E3779B97F4A7C15u) >> 58];
        if (slot.colours != colours) {
          slot.colours = colours;
          slot.pair = alloc_pair(terminalColor(cell.fg, colors_), terminalColor(cell.bg, colors_));
          if (slot.pair < 0) slot.pair = 0;
        }
        pair = slot.pair;
      } else if (cell.bg.r + cell.bg.g + cell.bg.b < 3 * 100) {
        attrs |= A_REVERSE;  // no colours: dark backgrounds shown reversed
      }
      cchar_t cc;
      setcchar(&cc, text, attrs, 0, &pair);
      mvadd_wch(row, col, &cc);
    }
  }
  if (cursor && cursor->row < rows && cursor->col < cols) {
    curs_set(1);
    move(cursor->row, cursor->col);
  } else {
    curs_set(0);
  }
  refresh();
}

InputEvent TerminalDevice::waitEvent(int timeoutMs) {
  const std::int64_t deadline = timeoutMs < 0 ? -1 : clockMs() + timeoutMs;
  for (;;) {
    if (!pending_.empty()) {
      InputEvent e = pending_.front();
      pending_.erase(pending_.begin());
      return e;
    }
    // The time left of the caller's wait, and the lone ESC's own shorter wait.
    int wait = -1;
    if (deadline >= 0) {
      wait = static_cast<int>(std::max<std::int64_t>(deadline - clockMs(), 0));
    }
    const bool escapeWait = parser_.pending() && (wait < 0 || kEscapeDelay <= wait);
    if (escapeWait) wait = kEscapeDelay;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gState.wakePipe[0], POLLIN, 0}};
    int ready = poll(fds, gState.wakePipe[0] >= 0 ? 2 : 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      InputEvent end;
      end.kind = InputEvent::Kind::End;
      return end;
    }
    if (ready == 0) {
      if (escapeWait) {
        parser_.flush(pending_);
        continue;
      }
      InputEvent timeout;  // bytes of a sequence not yet ended wait for the next call
      timeout.kind = InputEvent::Kind::Timeout;
      return timeout;
    }
    if (gState.wakePipe[0] >= 0 && (fds[1].revents & POLLIN) != 0) {
      char reasons[16];
      ssize_t n = read(gState.wakePipe[0], reasons, sizeof reasons);
      bool resized = false;
      for (ssize_t i = 0; i < n; ++i) resized = resized || reasons[i] == 'W';
      InputEvent e;
      if (resized) {
        winsize ws{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
          resizeterm(ws.ws_row, ws.ws_col);
        }
        e.kind = InputEvent::Kind::Resize;
      } else {
        e.kind = InputEvent::Kind::Redraw;
      }
      fullRedraw_ = true;
      return e;
    }
    if ((fds[0].revents & POLLNVAL) != 0) {
      InputEvent end;  // no terminal any more
      end.kind = InputEvent::Kind::End;
      return end;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      unsigned char bytes[256];
      ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        InputEvent end;
        end.kind = InputEvent::Kind::End;
        return end;
      }
      for (ssize_t i = 0; i < n; ++i) parser_.feed(bytes[i], pending_);
    }
  }
}

void TerminalDevice::beep(unsigned, unsigned) { ::beep(); }

std::function<std::unique_ptr<Device>()> terminalDeviceFactory() {
  return []() -> std::unique_ptr<Device> {
    gLastError.clear();
    return TerminalDevice::open(&gLastError);
  };
}

void installTerminalDevice() { setDeviceFactory(terminalDeviceFactory()); }

std::string terminalDeviceError() { return gLastError; }

}  // namespace volsum::pm
