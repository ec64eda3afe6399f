#pragma once
// Test support: a machine model held in memory, filled by the test.

#include <functional>
#include <map>

#include "platform/machine/machine.h"

namespace volsum::dos::testing {

/// A machine with the drives and allocation answers a test puts in. Counts allocation calls
/// and tells the test of every drive it is asked about.
class FakeMachine : public machine::Machine {
 public:
  void refresh() override { ++refreshes; }
  const machine::MachineInfo& info() const override { return machineInfo; }
  const machine::Drive* drive(char letter) const override {
    if (onTouch) onTouch(letter);
    const auto it = drives.find(letter);
    return it == drives.end() ? nullptr : &it->second;
  }
  machine::AllocationAnswer allocation(char letter) override {
    ++allocationCalls;
    if (onTouch) onTouch(letter);
    if (drive(letter) == nullptr) {
      ++allocationCallsWithoutDrive;
      return {machine::kErrorInvalidDrive, {}};
    }
    const auto it = answers.find(letter);
    return it == answers.end() ? machine::AllocationAnswer{} : it->second;
  }

  /// Adds a local drive with a geometry; returns it for further changes.
  machine::Drive& addLocal(char letter, machine::Geometry g) {
    machine::Drive& d = drives[letter];
    d.letter = letter;
    d.dos.remote = false;
    d.dos.mediaId = machine::MediaId::Category48;
    answers[letter] = {0, g};
    return d;
  }

  machine::MachineInfo machineInfo;
  std::map<char, machine::Drive> drives;
  std::map<char, machine::AllocationAnswer> answers;
  std::function<void(char)> onTouch;  ///< called whenever a drive is looked up or asked
  int refreshes = 0;
  int allocationCalls = 0;
  int allocationCallsWithoutDrive = 0;
};

}  // namespace volsum::dos::testing
