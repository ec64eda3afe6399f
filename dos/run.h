#pragma once
// The DOS program as a function: volsumd's main function, and the start of each PM program
// where no dialog can be shown.

namespace volsum::dos {

/// Runs the whole DOS program in this process with these arguments (argv[0] first) and returns
/// its exit status: volsumdMain's, or the status of a listing that did not reach standard
/// output. Ignores SIGPIPE for the rest of the process. Call it once, before anything of another
/// program has started.
int run(int argc, char** argv);

}  // namespace volsum::dos
