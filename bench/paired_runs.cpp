// Runs commands paired, round by round (A B C, A B C, ...), and prints for each the median wall
// time, CPU time (user + system) and peak resident memory, as wait4 reports them.
//   paired_runs ROUNDS NAME=COMMAND [NAME=COMMAND ...]     (COMMAND split at blanks)
#include <fcntl.h>
#include <sys/resource.h>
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

// One command with a sample per timed round in each vector: wall and cpu in seconds, rss in KiB as
// Linux reports ru_maxrss.
struct Command {
  std::string name;
  std::vector<std::string> argv;
  std::vector<double> wall, cpu, rss;
};

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void runOnce(Command& c) {
  std::vector<char*> argv;
  for (auto& a : c.argv) argv.push_back(a.data());
  // execvp needs the closing null. The pointers refer to the strings in c.argv, which must stay
  // unchanged until the fork.
  argv.push_back(nullptr);
  const double start = now();
  const pid_t pid = fork();
  if (pid == 0) {
    // Output is discarded, so the speed of a terminal does not enter the figures.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit leaves the stdio buffers copied from the parent
    // unflushed.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would add up the earlier
  // runs too.
  wait4(pid, &status, 0, &usage);
  c.wall.push_back(now() - start);
  c.cpu.push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
  c.rss.push_back(static_cast<double>(usage.ru_maxrss));
}

}  // namespace

using volsum::bench::median;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: paired_runs ROUNDS NAME=COMMAND ...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<Command> commands;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    // Only the first '=' separates, so "ls=ls --color=auto" keeps its second one in the command.
    // Without any, eq + 1 wraps to 0 and the whole argument serves as both name and command.
    const auto eq = argument.find('=');
    Command c;
    c.name = argument.substr(0, eq);
    std::istringstream words(argument.substr(eq + 1));
    for (std::string w; words >> w;) c.argv.push_back(w);
    commands.push_back(std::move(c));
  }
  for (auto& c : commands) runOnce(c);  // one warm-up round
  // The samples of the warm-up are dropped so that cold caches do not enter the medians.
  for (auto& c : commands) c.wall.clear(), c.cpu.clear(), c.rss.clear();
  for (int r = 0; r < rounds; ++r) {
    for (auto& c : commands) runOnce(c);
  }
  // The last column divides this by each command's median: 10 ms against 5 ms prints 2.00, so
  // figures above 1 are faster than the first command.
  const double first = median(commands.front().wall);
  std::printf("  %-10s %10s %10s %10s %14s\n", "command", "wall_ms", "cpu_ms", "rss_kib",
              (commands.front().name + "/this").c_str());
  for (const auto& c : commands) {
    std::printf("  %-10s %10.3f %10.3f %10.0f %14.2f\n", c.name.c_str(), median(c.wall) * 1e3,
                median(c.cpu) * 1e3, median(c.rss), first / median(c.wall));
  }
  return 0;
}
