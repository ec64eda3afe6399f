#pragma once
// The calls of the terminal database (terminfo) that the DOS console and the terminal check
// make, declared without the library's header: term.h defines a macro for every capability
// name (lines, columns, ...), which must not reach the code that includes this.

struct term;  // the library's TERMINAL

namespace volsum::libraries {

/// setupterm, tigetstr, tigetflag, tigetnum, set_curterm, del_curterm and tiparm, as the
/// library declares them.
struct TerminfoCalls {
  int (*setupTerm)(const char* type, int fd, int* error);
  char* (*getString)(const char* capability);
  int (*getFlag)(const char* capability);
  int (*getNumber)(const char* capability);
  term* (*setCurrent)(term* terminal);
  int (*remove)(term* terminal);
  char* (*format)(const char* capability, ...);
};

/// The calls: linked in static programs; elsewhere the shared library is opened the first time
/// they are asked for (a listing into a pipe never loads it) and kept. Null when that library
/// or one of its calls is missing.
const TerminfoCalls* terminfo();

}  // namespace volsum::libraries
