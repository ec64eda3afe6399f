/*
 * Wraps the dynamic loader's open, error, close and lookup calls, accepting a null library on
 * close.
 */
#include "platform/libraries/late_library.h"

#include <dlfcn.h>

namespace volsum::libraries {

void* openLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

const char* openError() {
  // dlerror clears its message when read, so a second call straight after returns "".
  const char* message = dlerror();
  return message != nullptr ? message : "";
}

void closeLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}

void* findName(void* library, const char* name) { return dlsym(library, name); }

}  // namespace volsum::libraries
