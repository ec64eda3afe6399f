#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/machine/file_machine.h"
#include "platform/machine/host_machine.h"
#include "platform/machine/http_fetch.h"
#include "platform/machine/machine.h"
#include "platform/machine/metrics_machine.h"
#include "platform/machine/prometheus_machine.h"

namespace volsum::machine {
namespace {

struct ProcessMachine {
  std::unique_ptr<Machine> machine;
  std::optional<std::string> refusal;
};

const ProcessMachine& opened() {
  static const ProcessMachine process = [] {
    ProcessMachine p;
    const char* path = std::getenv("VOLSUM_MACHINE");
    if (path != nullptr && isPrometheusUrl(path)) {
      std::string refusal;
      p.machine = PrometheusMachine::load(path, refusal);
      if (!p.machine) p.refusal = refusal;
    } else if (path != nullptr && isHttpUrl(path)) {
      std::string refusal;
      p.machine = MetricsMachine::load(path, refusal);
      if (!p.machine) p.refusal = refusal;
    } else if (path != nullptr && *path != '\0') {
      std::string refusal;
      p.machine = FileMachine::load(path, refusal);
      if (!p.machine) p.refusal = refusal;
    } else {
      p.machine = std::make_unique<HostMachine>();
    }
    return p;
  }();
  return process;
}

}  // namespace

const std::optional<std::string>& openProcessMachine() { return opened().refusal; }

Machine& processMachine() {
  const ProcessMachine& p = opened();
  if (!p.machine) {
    // Only a main that skipped openProcessMachine gets here; the line still says why.
    std::fprintf(stderr, "%s\n", p.refusal->c_str());
    std::abort();
  }
  return *p.machine;
}

}  // namespace volsum::machine
