/*
 * Provides one shared table of terminfo function pointers, either linked in directly or loaded
 * from the library on first use, depending on VOLSUM_TERMINFO_LINKED. Compile-time checks tie each
 * pointer type to the curses declarations, which matters because a looked-up address carries no
 * type of its own.
 */
#include "platform/libraries/terminfo_calls.h"

// Must be defined before curses.h is included, since the header reads it to decide whether to
// define macros over its functions.
#define NCURSES_NOMACROS 1
#include <curses.h>  // the declarations the calls are checked against; nothing else of them
#include <term.h>

#include <type_traits>

#include "platform/libraries/late_library.h"

namespace volsum::libraries {

// The calls' types are the library's own declarations (checked without taking an address, which
// would link the library).
static_assert(std::is_same_v<decltype(TerminfoCalls::setupTerm), decltype(&::setupterm)>);
static_assert(std::is_same_v<decltype(TerminfoCalls::getString), decltype(&::tigetstr)>);
static_assert(std::is_same_v<decltype(TerminfoCalls::getFlag), decltype(&::tigetflag)>);
static_assert(std::is_same_v<decltype(TerminfoCalls::getNumber), decltype(&::tigetnum)>);
static_assert(std::is_same_v<decltype(TerminfoCalls::setCurrent), decltype(&::set_curterm)>);
static_assert(std::is_same_v<decltype(TerminfoCalls::remove), decltype(&::del_curterm)>);
static_assert(std::is_same_v<decltype(TerminfoCalls::format), decltype(&::tiparm)>);

#ifdef VOLSUM_TERMINFO_LINKED
const TerminfoCalls* terminfo() {
  static const TerminfoCalls calls = {&::setupterm,   &::tigetstr,    &::tigetflag, &::tigetnum,
                                      &::set_curterm, &::del_curterm, &::tiparm};
  return &calls;
}
#else
namespace {

const TerminfoCalls* loadTerminfo() {
  void* library = openLibrary("libtinfo.so.6");
  if (library == nullptr) return nullptr;
  static TerminfoCalls calls{};
  // The table is handed out only when every name is found. The library then stays open, because
  // the pointers lead into it; one missing name closes it and gives null.
  if (findCall(library, "setupterm", calls.setupTerm) &&
      findCall(library, "tigetstr", calls.getString) &&
      findCall(library, "tigetflag", calls.getFlag) &&
      findCall(library, "tigetnum", calls.getNumber) &&
      findCall(library, "set_curterm", calls.setCurrent) &&
      findCall(library, "del_curterm", calls.remove) && findCall(library, "tiparm", calls.format)) {
    return &calls;
  }
  closeLibrary(library);
  return nullptr;
}

}  // namespace

const TerminfoCalls* terminfo() {
  // The static runs the load once and keeps its result, so a failure is remembered as null and not
  // retried.
  static const TerminfoCalls* const calls = loadTerminfo();
  return calls;
}
#endif

}  // namespace volsum::libraries
