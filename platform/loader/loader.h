#pragma once
// The start of each PM executable: one program with two mains, the PM program and the DOS
// program (dos/), and the choice of the half that fits, as the system would start it.

#include <optional>
#include <string>

namespace volsum::loader {

/// The half of a PM executable that runs: the PM program, or the DOS program.
enum class Half { Pm, Dos };

/// The half to start, from VOLSUM_SYSTEM ("os2", "dos", unset or empty: the PM program where it
/// can present, else the DOS program). nullopt with a one-line message for any other value, or
/// for "os2" where the PM program cannot present.
std::optional<Half> chooseHalf(const char* systemSetting, bool canPresent,
                               const std::string& whyNot, std::string* error);

/// Whether these arguments, read as the DOS program reads them, ask for its listing as plain
/// text: a /T (or /t) before any option that would print the usage lines. The PM program has no
/// such option; with it the DOS program runs instead, wherever the program was started.
bool asksForPlainListing(int argc, char** argv);

/// Runs the DOS program (volsum::dos::run) with these arguments, in this process, and returns
/// its exit status (its output is the process's own). It names itself as the PM program that
/// runs it: command begins its lines on stderr ("volsum"), nameField (eight characters,
/// "VOLSUM  ") stands for the program name in its texts. Call it before anything of the PM
/// program has started.
int runDosProgram(int argc, char** argv, const char* command, const char* nameField);

}  // namespace volsum::loader
