#pragma once
// A system library the programs open by name the first time they need it, so that a run that
// never needs it never loads it (the terminal database, libblkid).

namespace volsum::libraries {

/// The library of that file name (e.g. "libblkid.so.1") or path, opened now and kept; null
/// when it is not there (openError() says why).
void* openLibrary(const char* soname);
/// Why the last openLibrary failed, in the dynamic loader's words; "" when it did not.
const char* openError();
/// Lets go of a library none of whose calls will be used (one of them was missing).
void closeLibrary(void* library);
/// The library's address of `name` into `call` (a function pointer of the call's type); false
/// when the library has no such name.
void* findName(void* library, const char* name);
template <typename Function>
bool findCall(void* library, const char* name, Function& call) {
  call = reinterpret_cast<Function>(findName(library, name));
  return call != nullptr;
}

}  // namespace volsum::libraries
