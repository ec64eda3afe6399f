// drivemap: prints which volume each drive letter stands for, on this host or in the machine
// file VOLSUM_MACHINE names.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/codepage/display.h"
#include "platform/command/command_line.h"
#include "platform/machine/drivemap.h"
#include "platform/machine/drivemap_json.h"
#include "platform/machine/drivemap_path.h"
#include "platform/machine/file_machine.h"
#include "platform/machine/http_fetch.h"
#include "platform/machine/metrics_machine.h"
#include "platform/machine/prometheus_machine.h"

namespace {

/// Writes code-page text to standard output as the locale shows it: 0, or 1 after a line on
/// stderr when it could not be written.
int put(const std::string& text) {
  int error = 0;
  const std::string shown =
      volsum::codepage::shownText(text, !volsum::codepage::localeIsUtf8(), true);
  if (std::fputs(shown.c_str(), stdout) == EOF) error = errno;
  if (std::fflush(stdout) != 0 && error == 0) error = errno;
  if (error == 0 || error == EPIPE) return 0;
  std::fprintf(stderr, "drivemap: cannot write standard output: %s\n", std::strerror(error));
  return 1;
}

/// What the command line asks for.
struct Request {
  bool json = false;
  std::vector<std::string> paths;
};

/// One line on stderr, the outside text in it shown cleaned: never a control sequence.
void complain(const std::string& text) {
  const std::string shown = volsum::codepage::forDisplay(volsum::codepage::fromUtf8(text));
  std::fprintf(stderr, "drivemap: %s\n", shown.c_str());
}

/// The lines of each path's drive, in order; 1 when a path was not answered (each said on
/// stderr) or the lines could not be written.
int answerPaths(const std::vector<std::string>& paths,
                const std::function<volsum::machine::PathAnswer(const std::string&)>& answer) {
  int status = 0;
  for (const std::string& path : paths) {
    const volsum::machine::PathAnswer a = answer(path);
    if (!a.error.empty()) {
      complain(a.error);
      status = 1;
    } else if (put(a.line) != 0) {
      return 1;
    }
  }
  return status;
}

/// Writes the JSON document (UTF-8 whatever the locale: it is for programs).
int putJson(const std::string& text) {
  int error = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) error = errno;
  if (std::fflush(stdout) != 0 && error == 0) error = errno;
  if (error == 0 || error == EPIPE) return 0;
  std::fprintf(stderr, "drivemap: cannot write standard output: %s\n", std::strerror(error));
  return 1;
}

/// A machine of a metrics server's fleet, as an exporter's: "Machine: web1:9100" and its
/// letters; without a machine in the URL, the fleet: a line per machine.
int prometheusMap(const char* text, const Request& request) {
  namespace m = volsum::machine;
  const m::PrometheusUrl url = m::parsePrometheusUrl(text);
  if (url.error.empty() && url.instance.empty()) {
    const m::FleetRead fleet = m::askFleet(url);
    if (!fleet.ok) {
      std::fprintf(stderr, "%s\n", fleet.refusal.c_str());
      return 2;
    }
    if (fleet.machines.empty()) {
      std::fprintf(stderr, "machines at %s: none with file-system series\n", url.shown.c_str());
    }
    return put(m::fleetText(fleet.machines));
  }
  std::string refusal;
  const auto machine = m::PrometheusMachine::load(text, refusal);
  if (!machine) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 2;
  }
  if (request.json) {
    return putJson(m::driveReportJson(m::volumesReport(machine->volumes(), {}, machine->name())));
  }
  if (!request.paths.empty()) {
    return answerPaths(request.paths, [&](const std::string& path) {
      return m::volumesPathAnswer(machine->volumes(), {}, machine->name(), path);
    });
  }
  return put("Machine: " + machine->name() + "\n" + m::volumeMapText(machine->volumes()) +
             machine->leftOut());
}

int listRemote(const char* url, const Request& request) {
  namespace m = volsum::machine;
  std::string refusal;
  const auto machine = m::MetricsMachine::load(url, refusal);
  if (!machine) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 2;
  }
  if (request.json) {
    return putJson(m::driveReportJson(
        m::volumesReport(machine->volumes(), machine->leftOutMounts(), machine->name())));
  }
  if (!request.paths.empty()) {
    return answerPaths(request.paths, [&](const std::string& path) {
      return m::volumesPathAnswer(machine->volumes(), machine->leftOutMounts(), machine->name(),
                                  path);
    });
  }
  return put("Machine: " + machine->name() + "\n" + m::volumeMapText(machine->volumes()) +
             machine->leftOut());
}

int listFile(const char* path, const Request& request) {
  namespace m = volsum::machine;
  std::string refusal;
  const auto machine = m::FileMachine::load(path, refusal);
  if (!machine) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 2;
  }
  if (request.json) {
    return putJson(m::driveReportJson(m::machineReport(*machine, "machine file", path)));
  }
  if (!request.paths.empty()) {
    return answerPaths(request.paths,
                       [&](const std::string& p) { return m::machinePathAnswer(*machine, p); });
  }
  return put(m::machineMapText(*machine));
}

int listHost(const Request& request) {
  namespace m = volsum::machine;
  m::HostMachine machine;
  const std::vector<m::MountEntry> mounts = m::readMountTable("/proc/self/mountinfo");
  if (request.json) return putJson(m::driveReportJson(m::hostReport(machine, mounts)));
  if (!request.paths.empty()) {
    return answerPaths(request.paths, [&](const std::string& path) {
      return m::hostPathAnswer(machine, mounts, path);
    });
  }
  return put(m::driveMapText(machine) + m::leftOutText(mounts));
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone (drivemap | head -1) is no error; the output is simply not wanted.
  std::signal(SIGPIPE, SIG_IGN);
  // A closed descriptor 0-2 gets a read-only /dev/null: no file opened later takes the place
  // of standard output, and writing to a closed one fails as it should.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDONLY);
  }
  Request request;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (options && arg == "--help") return put(volsum::machine::driveMapUsage());
    if (options && arg == "--version") {
      return put(std::string("drivemap ") + volsum::command::version() + "\n");
    }
    if (options && arg == "--json") {
      request.json = true;
    } else if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      // The option is shown as text, never as a format, and without its control bytes.
      complain("unknown option " + std::string(arg) + " (see drivemap --help)");
      return 2;
    } else {
      request.paths.emplace_back(arg);
    }
  }
  if (request.json && !request.paths.empty()) {
    complain("--json lists every drive: it takes no PATH (see drivemap --help)");
    return 2;
  }
  const char* path = std::getenv("VOLSUM_MACHINE");
  if (path != nullptr && volsum::machine::isPrometheusUrl(path)) {
    return prometheusMap(path, request);
  }
  if (path != nullptr && volsum::machine::isHttpUrl(path)) return listRemote(path, request);
  if (path != nullptr && *path != '\0') return listFile(path, request);
  return listHost(request);
}
