#pragma once
// The process's DOS: the one DosServices a DOS program calls, over the process's machine.

#include <optional>
#include <string>

#include "platform/dos/dos_services.h"
#include "platform/dos/registers.h"

namespace volsum::dos {

/// The process's DOS services; on first use built over machine::processMachine(), brought
/// up to date once (the DOS program surveys once per run).
DosServices& processDos();
/// Opens the process's machine for the DOS services: std::nullopt when they can answer (or a
/// test's services are set), else the line refusing the machine file, for main to report.
const std::optional<std::string>& openProcessDos();
/// Replaces the process's DOS services (tests); nullptr returns to the machine's own.
void setProcessDos(DosServices* services);

/// INT 21h of the process's DOS.
void int21h(Registers& r);
/// Sets the process's INT 24h vector (nullptr: the system's own prompt).
void setCriticalErrorVector(InterruptHandler handler);
/// The process's INT 24h vector.
InterruptHandler criticalErrorVector();

}  // namespace volsum::dos
