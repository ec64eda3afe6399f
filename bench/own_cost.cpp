// A program's own cost, its children not counted (wait4 and getrusage fold in the largest or
// the sum of them): runs a command round after round, stops it as it exits (ptrace) and reads
// its time on a CPU (schedstat: nanoseconds), its peak resident memory (VmHWM) and its minor
// page faults, and prints the medians. Its standard output goes to /dev/null.
//   own_cost ROUNDS COMMAND [ARG...]
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/median.h"

namespace {

struct Cost {
  double cpuMs = 0;
  double rssKib = 0;
  double faults = 0;
};

/// The cost of process pid so far, from /proc.
Cost costOf(pid_t pid) {
  Cost cost;
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream schedstat(dir + "/schedstat");
  unsigned long long ns = 0;
  if (schedstat >> ns) cost.cpuMs = static_cast<double>(ns) / 1e6;
  std::ifstream status(dir + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 6, "VmHWM:") == 0) cost.rssKib = std::atof(line.c_str() + 6);
  }
  std::ifstream stat(dir + "/stat");
  std::string text;
  std::getline(stat, text);
  // After the name in parentheses: state ppid pgrp session tty tpgid flags minflt ...
  const std::size_t close = text.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 0; i < 8 && fields >> field; ++i) {
      if (i == 7) cost.faults = std::atof(field.c_str());
    }
  }
  return cost;
}

/// One run of argv; false when it could not be run or measured.
bool runOnce(std::vector<char*>& argv, Cost& cost) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);  // stopped at its exec
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  bool measured = false;
  for (;;) {
    if (::waitpid(pid, &status, 0) < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      cost = costOf(pid);
      measured = true;
      ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
      continue;
    }
    // Any other stop passes its signal on (none for the tracer's own traps).
    const int signal = WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
    ::ptrace(PTRACE_CONT, pid, nullptr,
             reinterpret_cast<void*>(static_cast<long>(signal == SIGTRAP ? 0 : signal)));
  }
  return measured && WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: own_cost ROUNDS COMMAND [ARG...]\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<char*> command(argv + 2, argv + argc);
  command.push_back(nullptr);
  std::vector<double> cpu, rss, faults;
  for (int round = 0; round < rounds; ++round) {
    Cost cost;
    if (!runOnce(command, cost)) {
      std::fprintf(stderr, "own_cost: %s could not be run or measured\n", argv[2]);
      return 1;
    }
    cpu.push_back(cost.cpuMs);
    rss.push_back(cost.rssKib);
    faults.push_back(cost.faults);
  }
  std::printf(
      "  %s alone (%d rounds, medians): cpu_ms %.3f  peak_rss_kib %.0f  minor_faults %.0f\n",
      argv[2], rounds, volsum::bench::median(cpu), volsum::bench::median(rss),
      volsum::bench::median(faults));
  return 0;
}
