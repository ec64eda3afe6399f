// The only file that includes terminfo's header: it defines a macro for every capability
// name (lines, columns, ...), which must not leak into the console's own code.
// The console's own header comes first, before the macros exist.
#include "platform/dos/terminal_console.h"
// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

#include <cstring>

#include "platform/libraries/terminfo_calls.h"

namespace volsum::dos {
namespace {

// Only the colour console on a terminal asks the terminal database, so outside static programs
// its library is loaded when that console first asks (a listing into a pipe never loads it).
using libraries::terminfo;
using libraries::TerminfoCalls;

// A capability string without its padding marks ("$<5>").
std::string capabilityString(const TerminfoCalls& calls, const char* name) {
  char* s = calls.getString(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p != 0; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

}  // namespace

bool readTerminfo(int fd, const char* term, TerminalCapabilities& caps) {
  if (term == nullptr || *term == 0 || std::strcmp(term, "dumb") == 0) return false;
  const TerminfoCalls* calls = terminfo();
  if (calls == nullptr) return false;
  int error = 0;
  if (calls->setupTerm(term, fd, &error) != OK) return false;
  caps.cursorAddress = capabilityString(*calls, "cup");
  caps.setForeground = capabilityString(*calls, "setaf");
  caps.setBackground = capabilityString(*calls, "setab");
  caps.resetAttributes = capabilityString(*calls, "sgr0");
  caps.bold = capabilityString(*calls, "bold");
  caps.scrollForward = capabilityString(*calls, "ind");
  if (calls->getFlag("am") > 0) {
    caps.wrapOff = capabilityString(*calls, "rmam");
    caps.wrapOn = capabilityString(*calls, "smam");
  }
  caps.cursorReport = capabilityString(*calls, "u7");
  caps.colourCount = calls->getNumber("colors");
  caps.screenRows = calls->getNumber("lines");
  caps.screenColumns = calls->getNumber("cols");
  calls->remove(calls->setCurrent(nullptr));
  // One character assigned as such: GCC 12 at -O3 warns falsely of an overlapping copy for "\n".
  if (caps.scrollForward.empty()) caps.scrollForward.assign(1, '\n');
  if (caps.cursorReport.empty()) caps.cursorReport = "\033[6n";
  return !caps.cursorAddress.empty();
}

std::string expandCapability(const std::string& cap, int first, int second) {
  const TerminfoCalls* calls = terminfo();
  if (calls == nullptr) return {};
  const char* s = calls->format(cap.c_str(), first, second);
  return s != nullptr ? std::string(s) : std::string();
}

}  // namespace volsum::dos
