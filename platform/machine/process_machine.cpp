#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/machine/file_machine.h"
#include "platform/machine/host_machine.h"
#include "platform/machine/machine.h"

namespace volsum::machine {

Machine& processMachine() {
  static std::unique_ptr<Machine> machine = []() -> std::unique_ptr<Machine> {
    const char* path = std::getenv("VOLSUM_MACHINE");
    if (path != nullptr && *path != '\0') {
      std::string refusal;
      std::unique_ptr<FileMachine> file = FileMachine::load(path, refusal);
      if (!file) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        std::fflush(stderr);
        std::exit(2);
      }
      return file;
    }
    return std::make_unique<HostMachine>();
  }();
  return *machine;
}

}  // namespace volsum::machine
