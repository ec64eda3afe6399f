// drivemap: prints which volume each drive letter stands for, on this host or in the machine
// file VOLSUM_MACHINE names.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/codepage/codepage.h"
#include "platform/codepage/display.h"
#include "platform/command/command_line.h"
#include "platform/machine/drivemap.h"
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

/// A machine of a metrics server's fleet, as an exporter's: "Machine: web1:9100" and its
/// letters; without a machine in the URL, the fleet: a line per machine.
int prometheusMap(const char* text) {
  const volsum::machine::PrometheusUrl url = volsum::machine::parsePrometheusUrl(text);
  if (url.error.empty() && url.instance.empty()) {
    const volsum::machine::FleetRead fleet = volsum::machine::askFleet(url);
    if (!fleet.ok) {
      std::fprintf(stderr, "%s\n", fleet.refusal.c_str());
      return 2;
    }
    if (fleet.machines.empty()) {
      std::fprintf(stderr, "machines at %s: none with file-system series\n", url.shown.c_str());
    }
    return put(volsum::machine::fleetText(fleet.machines));
  }
  std::string refusal;
  const auto machine = volsum::machine::PrometheusMachine::load(text, refusal);
  if (!machine) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 2;
  }
  return put("Machine: " + machine->name() + "\n" +
             volsum::machine::volumeMapText(machine->volumes()) + machine->leftOut());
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
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") return put(volsum::machine::driveMapUsage());
    if (std::string_view(argv[i]) == "--version") {
      return put(std::string("drivemap ") + volsum::command::version() + "\n");
    }
    // The option is shown as text, never as a format, and without its control bytes.
    const std::string option = volsum::codepage::forDisplay(volsum::codepage::fromUtf8(argv[i]));
    const char* what = argv[i][0] == '-' ? "unknown option" : "unexpected argument";
    std::fprintf(stderr, "drivemap: %s %s (see drivemap --help)\n", what, option.c_str());
    return 2;
  }
  const char* path = std::getenv("VOLSUM_MACHINE");
  if (path != nullptr && volsum::machine::isPrometheusUrl(path)) return prometheusMap(path);
  if (path != nullptr && volsum::machine::isHttpUrl(path)) {
    std::string refusal;
    const auto machine = volsum::machine::MetricsMachine::load(path, refusal);
    if (!machine) {
      std::fprintf(stderr, "%s\n", refusal.c_str());
      return 2;
    }
    return put("Machine: " + machine->name() + "\n" +
               volsum::machine::volumeMapText(machine->volumes()) + machine->leftOut());
  }
  if (path != nullptr && *path != '\0') {
    std::string refusal;
    const auto machine = volsum::machine::FileMachine::load(path, refusal);
    if (!machine) {
      std::fprintf(stderr, "%s\n", refusal.c_str());
      return 2;
    }
    return put(volsum::machine::machineMapText(*machine));
  }
  volsum::machine::HostMachine machine;
  return put(volsum::machine::driveMapText(machine) +
             volsum::machine::leftOutText(volsum::machine::readMountTable("/proc/self/mountinfo")));
}
