// The only file that includes terminfo's header: it defines a macro for every capability
// name (lines, columns, ...), which must not leak into the console's own code.
// The console's own header comes first, before the macros exist.
#include "platform/dos/terminal_console.h"
// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

#include <cstring>

namespace volsum::dos {
namespace {

// A capability string without its padding specifications ("$<5>").
std::string capabilityString(const char* name) {
  char* s = tigetstr(name);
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
  int error = 0;
  if (setupterm(term, fd, &error) != OK) return false;
  caps.cursorAddress = capabilityString("cup");
  caps.setForeground = capabilityString("setaf");
  caps.setBackground = capabilityString("setab");
  caps.resetAttributes = capabilityString("sgr0");
  caps.bold = capabilityString("bold");
  caps.scrollForward = capabilityString("ind");
  if (tigetflag("am") > 0) {
    caps.wrapOff = capabilityString("rmam");
    caps.wrapOn = capabilityString("smam");
  }
  caps.cursorReport = capabilityString("u7");
  caps.colourCount = tigetnum("colors");
  caps.screenRows = tigetnum("lines");
  caps.screenColumns = tigetnum("cols");
  del_curterm(cur_term);
  // One character assigned as such: GCC 12 at -O3 warns falsely of an overlapping copy for "\n".
  if (caps.scrollForward.empty()) caps.scrollForward.assign(1, '\n');
  if (caps.cursorReport.empty()) caps.cursorReport = "\033[6n";
  return !caps.cursorAddress.empty();
}

std::string expandCapability(const std::string& cap, int first, int second) {
  const char* s = tiparm(cap.c_str(), first, second);
  return s != nullptr ? std::string(s) : std::string();
}

}  // namespace volsum::dos
