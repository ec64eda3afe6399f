/*
 * Loads a machine file from the source tree and, only if that succeeds, redirects the
 * control-program calls to it.
 */
#include "tests/support/machine_file_answering.h"

namespace volsum::testing {

// refusal_ is declared before machine_, so it is already constructed when load() receives it.
MachineFileAnswering::MachineFileAnswering(const std::string& name)
    : machine_(machine::FileMachine::load(
          std::string(VOLSUM_SOURCE_DIR) + "/tests/machines/" + name, refusal_)) {
  if (machine_ != nullptr) answering_.emplace(*machine_);
}

}  // namespace volsum::testing
