// How long commands take from their start to their first window on the screen: each command
// is started round by round (A B C, A B C, ...) on the X display $DISPLAY, the time until the
// server maps a new top-level window is taken, and the command is ended. Prints the median,
// the fastest and the slowest time of each.
//   first_window ROUNDS NAME=COMMAND [NAME=COMMAND ...]     (COMMAND split at blanks)
// For example, on an Xvfb of its own:
//   Xvfb :77 -screen 0 1280x800x24 &
//   DISPLAY=:77 build/release/bin/first_window 21 volsum=build/release/bin/volsum
//     "xmessage=xmessage hello"
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/median.h"

namespace {

struct Command {
  std::string name;
  std::vector<std::string> argv;
  std::vector<double> ms;
};

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The milliseconds from the command's start to the map of its first top-level window (-1: none
// within 10 s).
double runOnce(Display* display, Command& c) {
  std::vector<char*> argv;
  for (auto& a : c.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  XSync(display, True);  // nothing from an earlier round is counted
  const double start = now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  double took = -1;
  const int fd = ConnectionNumber(display);
  while (took < 0 && now() - start < 10000) {
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == MapNotify && !e.xmap.override_redirect) {
        took = now() - start;
        break;
      }
    }
    if (took >= 0) break;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 10);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return took;
}

}  // namespace

using volsum::bench::median;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: first_window ROUNDS NAME=COMMAND [NAME=COMMAND ...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "first_window: the X display cannot be opened\n");
    return 1;
  }
  XSelectInput(display, XDefaultRootWindow(display), SubstructureNotifyMask);
  const int rounds = std::max(std::atoi(argv[1]), 1);
  std::vector<Command> commands;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    const std::size_t eq = argument.find('=');
    Command c;
    c.name = argument.substr(0, eq);
    std::istringstream words(argument.substr(eq + 1));
    for (std::string w; words >> w;) c.argv.push_back(w);
    commands.push_back(c);
  }
  for (int round = 0; round < rounds; ++round) {
    for (Command& c : commands) {
      const double ms = runOnce(display, c);
      if (ms >= 0) c.ms.push_back(ms);
    }
  }
  std::printf("first window mapped, %d rounds (ms): median  fastest  slowest  (no window)\n",
              rounds);
  for (const Command& c : commands) {
    if (c.ms.empty()) {
      std::printf("  %-12s no window\n", c.name.c_str());
      continue;
    }
    std::printf("  %-12s %6.1f  %7.1f  %7.1f  (%d)\n", c.name.c_str(), median(c.ms),
                *std::min_element(c.ms.begin(), c.ms.end()),
                *std::max_element(c.ms.begin(), c.ms.end()),
                rounds - static_cast<int>(c.ms.size()));
  }
  XCloseDisplay(display);
  return 0;
}
