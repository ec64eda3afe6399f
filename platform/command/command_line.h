#pragma once
// The two options of every Linux command, which the programs answer before their own slash
// options are read: --help (a short usage) and --version.

#include <string>

namespace volsum::command {

/// What the arguments ask of the Linux command line.
enum class LinuxOption { None, Help, Version };

/// The first of --help and --version among the arguments (argv[0] not counted), written
/// exactly so; None when neither is there. Any other argument is left to the program's rules.
LinuxOption linuxOption(int argc, char** argv);

/// The version of the programs ("0.1").
const char* version();

/// The answer to option: help as it stands, or "<command> <version>" and a line break.
std::string linuxAnswer(LinuxOption option, const char* command, const std::string& help);

/// Writes linuxAnswer to standard output. Returns the exit status: 0, or 1 after "<command>: cannot
/// write standard output: <reason>" on stderr when the text did not arrive (a reader that went away
/// is no error).
int answerLinuxOption(LinuxOption option, const char* command, const std::string& help);

}  // namespace volsum::command
