#pragma once
// What each PM executable does before its main function: choose the half that runs, and give
// the PM half its devices, resources, beep and desktop.

namespace volsum::os2 {

/// Answers --help and --version, or starts the DOS program (off a terminal, or with
/// VOLSUM_SYSTEM=dos) or the PM program; returns the exit status: 0, 1 when the chosen half
/// cannot start, 2 for a bad VOLSUM_SYSTEM or an unusable machine file. `name` ("volsum",
/// "volsum16") prefixes messages on stderr, the DOS program's within too.
int startProgram(const char* name, int argc, char** argv);

}  // namespace volsum::os2
