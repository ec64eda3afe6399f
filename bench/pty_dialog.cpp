// Measures a full-screen terminal program through a pseudo-terminal of a given size.
//   pty_dialog paint ROUNDS COLS ROWS NAME=COMMAND [NAME=COMMAND ...]   (COMMAND split at blanks)
//     the first full screen: from the start to the last byte of the first burst of output
//     (output counts as done after 100 ms of quiet); the commands run paired, round by round,
//     and each gets its median, fastest and slowest start and its ratio to the last command
//   pty_dialog refresh COUNT COLS ROWS COMMAND [ARG ...]
//     the CPU (user + system, the process's own, from /proc/PID/stat) of COUNT Enter presses
//     (Refresh, the default button), each awaited until its repaint is over, divided by COUNT
// The program is ended with SIGTERM afterwards. TERM is left as it is set (xterm-256color when
// unset), so the program paints in the colours a usual terminal has.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/median.h"

namespace {

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Child {
  pid_t pid = -1;
  int master = -1;
};

Child start(int cols, int rows, char** argv) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  Child child;
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    execvp(argv[0], argv);
    _exit(127);
  }
  return child;
}

/// Reads what the program writes until it has been quiet for quietMs (or waitMs passed without
/// any output); returns the time of the last byte read, 0 when nothing came.
double drain(int master, int quietMs, int waitMs) {
  double last = 0;
  char buffer[65536];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    const int ready = poll(&p, 1, last == 0 ? waitMs : quietMs);
    if (ready <= 0) return last;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return last;
    last = now();
  }
}

/// The process's own user + system time so far, in seconds.
double cpuOf(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return -1;
  char text[2048] = {};
  const std::size_t got = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[got] = '\0';
  // Fields after the command name in parentheses (which may hold blanks): state is field 3,
  // utime 14 and stime 15.
  const char* p = std::strrchr(text, ')');
  if (p == nullptr) return -1;
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) !=
      2) {
    return -1;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void stop(Child& child) {
  kill(child.pid, SIGTERM);
  // Keep reading so a program that writes while it ends never blocks on a full terminal.
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) break;
    drain(child.master, 5, 5);
    if (i == 100) kill(child.pid, SIGKILL);
  }
  close(child.master);
}

}  // namespace

using volsum::bench::median;

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: pty_dialog paint ROUNDS COLS ROWS NAME=COMMAND ...\n"
                 "       pty_dialog refresh COUNT COLS ROWS COMMAND [ARG ...]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const int n = std::atoi(argv[2]);
  const int cols = std::atoi(argv[3]);
  const int rows = std::atoi(argv[4]);
  setenv("TERM", "xterm-256color", 0);
  if (mode == "paint") {
    struct Command {
      std::string name;
      std::vector<std::string> words;
      std::vector<double> times;
    };
    std::vector<Command> commands;
    for (int i = 5; i < argc; ++i) {
      const std::string argument = argv[i];
      const auto eq = argument.find('=');
      Command c;
      c.name = argument.substr(0, eq);
      std::istringstream words(argument.substr(eq + 1));
      for (std::string w; words >> w;) c.words.push_back(w);
      commands.push_back(std::move(c));
    }
    for (int round = 0; round <= n; ++round) {
      for (Command& c : commands) {
        std::vector<char*> words;
        for (std::string& w : c.words) words.push_back(w.data());
        words.push_back(nullptr);
        const double begin = now();
        Child child = start(cols, rows, words.data());
        const double last = drain(child.master, 100, 5000);
        stop(child);
        if (last == 0) {
          std::fprintf(stderr, "pty_dialog: %s painted nothing\n", c.name.c_str());
          return 1;
        }
        if (round > 0) c.times.push_back(last - begin);  // round 0 warms the caches
      }
    }
    const double reference = median(commands.back().times);
    std::printf("  %-12s %10s %10s %10s %10s\n", "command", "median_ms", "fastest", "slowest",
                ("/" + commands.back().name).c_str());
    for (Command& c : commands) {
      std::sort(c.times.begin(), c.times.end());
      std::printf("  %-12s %10.3f %10.3f %10.3f %10.2f\n", c.name.c_str(), median(c.times) * 1e3,
                  c.times.front() * 1e3, c.times.back() * 1e3, median(c.times) / reference);
    }
    return 0;
  }
  if (mode == "refresh") {
    Child child = start(cols, rows, argv + 5);
    if (drain(child.master, 200, 5000) == 0) {
      std::fprintf(stderr, "pty_dialog: %s painted nothing\n", argv[5]);
      stop(child);
      return 1;
    }
    const double before = cpuOf(child.pid);
    for (int i = 0; i < n; ++i) {
      // A Refresh that changes nothing on the screen writes nothing: 200 ms without output
      // count as done too (the CPU is read after the last one is over either way).
      if (write(child.master, "\r", 1) != 1) break;
      drain(child.master, 30, 200);
    }
    const double after = cpuOf(child.pid);
    stop(child);
    if (before < 0 || after < 0) return 1;
    std::printf("%.3f\n", (after - before) / n * 1e3);
    return 0;
  }
  std::fprintf(stderr, "pty_dialog: unknown mode %s\n", mode.c_str());
  return 2;
}
