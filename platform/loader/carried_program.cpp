// The DOS program carried in the executable: its objects are linked in beside the PM
// program's, every symbol of theirs made local, so both halves keep their own application
// object, text table and machine, and only its main function is reached from here.
#include "platform/loader/loader.h"

/// The DOS program's main function (see carry_program.sh).
extern "C" int volsumdCarriedMain(int argc, char** argv);

namespace volsum::loader {

int runDosProgram(int argc, char** argv) { return volsumdCarriedMain(argc, argv); }

}  // namespace volsum::loader
