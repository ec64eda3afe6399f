#pragma once
// The control-program calls answering from a machine file of tests/machines, for tests of the
// surveys built on them.

#include <memory>
#include <optional>
#include <string>

#include "platform/doscalls/doscalls.h"
#include "platform/machine/file_machine.h"

namespace volsum::testing {

/// Loads tests/machines/<name> and, while it lives, makes the control-program calls answer from
/// that machine. Scopes nest: the one made last must end first (std::optional: reset, then
/// emplace the next).
class MachineFileAnswering {
 public:
  /// Loads the file; when it is refused, loaded() is false and the calls are left as they were.
  explicit MachineFileAnswering(const std::string& name);

  bool loaded() const { return machine_ != nullptr; }
  /// Why the file was refused ("" when it loaded).
  const std::string& refusal() const { return refusal_; }

 private:
  std::string refusal_;
  std::unique_ptr<machine::FileMachine> machine_;
  std::optional<doscalls::ScopedCallsMachine> answering_;  ///< ends before machine_
};

}  // namespace volsum::testing
