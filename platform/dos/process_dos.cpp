#include "platform/dos/process_dos.h"

#include <memory>

#include "platform/machine/machine.h"

namespace volsum::dos {
namespace {

DosServices* overrideServices = nullptr;

DosServices& machineDos() {
  static const std::unique_ptr<DosServices> services = [] {
    // The model was read when it was made, just now: the DOS program surveys once, right away.
    return std::make_unique<DosServices>(machine::processMachine());
  }();
  return *services;
}

}  // namespace

const std::optional<std::string>& openProcessDos() {
  static const std::optional<std::string> none;
  return overrideServices != nullptr ? none : machine::openProcessMachine();
}

DosServices& processDos() { return overrideServices != nullptr ? *overrideServices : machineDos(); }

void setProcessDos(DosServices* services) { overrideServices = services; }

void int21h(Registers& r) { processDos().int21h(r); }

void setCriticalErrorVector(InterruptHandler handler) {
  processDos().setCriticalErrorVector(handler);
}

InterruptHandler criticalErrorVector() { return processDos().criticalErrorVector(); }

}  // namespace volsum::dos
