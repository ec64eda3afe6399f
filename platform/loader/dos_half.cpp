// The DOS half of a PM executable: the DOS program of dos/, linked in as an ordinary library.
#include "dos/run.h"
#include "platform/loader/loader.h"

namespace volsum::loader {

int runDosProgram(int argc, char** argv) { return volsum::dos::run(argc, argv); }

}  // namespace volsum::loader
