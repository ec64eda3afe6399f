#pragma once
// Standard output of the DOS program as a Linux process: a listing that cannot be written is
// not passed off as success.

#include <cstdio>

/// The state of a stream that remembers why its first write failed.
struct RecordedOutput {
  int fd = 1;          ///< the descriptor written to
  int firstError = 0;  ///< errno of the first failed write; 0 while every write succeeded
};

/// A write-only stream over state->fd that records the first write error in *state (which
/// must outlive the stream). Buffered fully unless the descriptor is a terminal.
std::FILE* openRecordingStream(RecordedOutput* state);

/// Gives each of the descriptors 0, 1 and 2 that is closed a read-only /dev/null, so that no
/// file the program opens later takes its place and a write to a closed standard output fails
/// (EBADF) instead of landing in that file; then makes stdout a recording stream over
/// descriptor 1. Call first in main; the state returned lives to the end of the process.
RecordedOutput& prepareStandardOutput();

/// Flushes stream and reports whether everything written to it arrived: 0 when it did, or
/// when its reader went away (EPIPE is no error worth a word); else one line on errors,
/// "<program>: cannot write standard output: <reason>", and 1.
int finishStandardOutput(const char* program, std::FILE* stream, const RecordedOutput& state,
                         std::FILE* errors);
