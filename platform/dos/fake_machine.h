#pragma once
// Test support: a machine model held in memory, filled by the test.

#include <map>

#include "platform/machine/machine.h"

namespace volsum::dos::testing {

/// A machine with the drives and allocation answers a test puts in. Counts allocation calls.
class FakeMachine : public machine::Machine {
 public:
  void refresh() override { ++refreshes; }
  const machine::MachineInfo& info() const override { return machineInfo; }
  const machine::Drive* drive(char letter) const override {
    const auto it = drives.find(letter);
    return it == drives.end() ? nullptr : &it->second;
  }
  machine::AllocationAnswer allocation(char letter) override {
    ++allocationCalls;
    if (drive(letter) == nullptr) return {machine::kErrorInvalidDrive, {}};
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
  int refreshes = 0;
  int allocationCalls = 0;
};

}  // namespace volsum::dos::testing
