// The DOS half of a PM executable: the DOS program of dos/, linked in as an ordinary library.
#include "dos/run.h"
#include "platform/loader/loader.h"

namespace volsum::loader {

int runDosProgram(int argc, char** argv, const char* command, const char* nameField) {
  return volsum::dos::run(argc, argv, {command, nameField});
}

}  // namespace volsum::loader
