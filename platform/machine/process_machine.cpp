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

#if defined(__SANITIZE_ADDRESS__)
#define VOLSUM_FREES_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOLSUM_FREES_AT_EXIT 1
#endif
#endif

struct ProcessMachine {
  std::unique_ptr<Machine> machine;
  std::optional<std::string> refusal;
  /// A remote page's machine holds nothing but memory (no helper, no thread, no open file):
  /// the exit leaves it to the system rather than freeing thousands of volumes one by one.
  /// The sanitizer builds free it all, for their leak check.
  bool onlyMemory = false;
  ProcessMachine() = default;
  ProcessMachine(ProcessMachine&&) = default;
  ~ProcessMachine() {
#if !defined(VOLSUM_FREES_AT_EXIT)
    if (onlyMemory) (void)machine.release();
#endif
  }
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
      p.onlyMemory = true;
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
