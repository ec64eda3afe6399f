#include "platform/libraries/late_library.h"

#include <dlfcn.h>

namespace volsum::libraries {

void* openLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

void closeLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}

void* findName(void* library, const char* name) { return dlsym(library, name); }

}  // namespace volsum::libraries
