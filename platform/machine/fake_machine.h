#pragma once
// Test support: a machine model held in memory, filled by the test; the stand-in of every
// layer that reads the machine is tested over it.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace volsum::machine::testing {

/// A machine with the drives and allocation answers a test puts in. Counts allocation calls
/// and tells the test of every drive it is asked about.
class FakeMachine : public Machine {
 public:
  void refresh() override { ++refreshes; }
  const MachineInfo& info() const override { return machineInfo; }
  const Drive* drive(char letter) const override {
    if (onTouch) onTouch(letter);
    const auto it = drives.find(letter);
    return it == drives.end() ? nullptr : &it->second;
  }
  AllocationAnswer allocation(char letter) override {
    ++allocationCalls;
    if (onTouch) onTouch(letter);
    if (drive(letter) == nullptr) {
      ++allocationCallsWithoutDrive;
      return {Fault::noDrive(), {}};
    }
    const auto it = answers.find(letter);
    return it == answers.end() ? AllocationAnswer{} : it->second;
  }

  std::vector<std::string> mapLines() const override { return lines; }
  std::string otherMachine() const override { return machineName; }

  /// Adds a local drive with a geometry; returns it for further changes.
  Drive& addLocal(char letter, Geometry g) {
    Drive& d = drives[letter];
    d.letter = letter;
    answers[letter] = {Fault{}, g};
    return d;
  }

  MachineInfo machineInfo;
  std::map<char, Drive> drives;
  std::map<char, AllocationAnswer> answers;
  std::vector<std::string> lines;     ///< what mapLines() answers
  std::string machineName;            ///< what otherMachine() answers
  std::function<void(char)> onTouch;  ///< called whenever a drive is looked up or asked
  int refreshes = 0;
  int allocationCalls = 0;
  int allocationCallsWithoutDrive = 0;
};

}  // namespace volsum::machine::testing
