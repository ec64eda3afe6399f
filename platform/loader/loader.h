#pragma once
// The start of each PM executable: it carries the complete DOS program inside it and starts
// either the PM program or that DOS program, as the system would start the part that fits.

#include <optional>
#include <string>

namespace volsum::loader {

/// Which part of the executable runs.
enum class Part { Pm, Dos };

/// The part to start, from VOLSUM_SYSTEM ("os2", "dos", unset or empty: the PM program where it
/// can present, else the DOS program). nullopt with a one-line message for any other value, or
/// for "os2" where the PM program cannot present.
std::optional<Part> choosePart(const char* systemSetting, bool canPresent,
                               const std::string& whyNot, std::string* error);

/// Whether these arguments, read as the DOS program reads them, ask for its listing as plain
/// text: a /T (or /t) before any option that would print the usage lines. The PM program has no
/// such option; with it the DOS program runs instead, wherever the program was started.
bool asksForPlainListing(int argc, char** argv);

/// Runs the DOS program carried in this executable with these arguments, in this process,
/// and returns its exit status (its output is the process's own). Call it before anything of
/// the PM program has started.
int runDosProgram(int argc, char** argv);

}  // namespace volsum::loader
