#pragma once
// The DOS program as a function: volsumd's main function, and the start of each PM program
// where no dialog can be shown.

namespace volsum::dos {

/// How the program the user typed names itself: its command ("volsumd", "volsum"), which begins
/// its lines on stderr, and the eight characters its texts write for the program name
/// ("VOLSUMD ", "VOLSUM  ", "VOLSUM16").
struct ProgramName {
  const char* command;
  const char* nameField;
};

/// The DOS program's own name.
inline constexpr ProgramName kVolsumd{"volsumd", "VOLSUMD "};

/// Runs the whole DOS program in this process with these arguments (argv[0] first) and returns
/// its exit status: volsumdMain's, or the status of a listing that did not reach standard
/// output. --help and --version are answered as every Linux command answers them (nothing is
/// surveyed). Ignores SIGPIPE for the rest of the process. Call it once, before anything of
/// another program has started.
int run(int argc, char** argv, const ProgramName& name = kVolsumd);

}  // namespace volsum::dos
