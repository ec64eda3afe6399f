#include "platform/dos/process_dos.h"

#include <memory>

namespace volsum::dos {
namespace {

DosServices* overrideServices = nullptr;

DosServices& machineDos() {
  static const std::unique_ptr<DosServices> services = [] {
    machine::Machine& m = machine::processMachine();
    m.refresh();
    return std::make_unique<DosServices>(m);
  }();
  return *services;
}

}  // namespace

DosServices& processDos() { return overrideServices != nullptr ? *overrideServices : machineDos(); }

void setProcessDos(DosServices* services) { overrideServices = services; }

void int21h(Registers& r) { processDos().int21h(r); }

void setCriticalErrorVector(InterruptHandler handler) {
  processDos().setCriticalErrorVector(handler);
}

InterruptHandler criticalErrorVector() { return processDos().criticalErrorVector(); }

}  // namespace volsum::dos
