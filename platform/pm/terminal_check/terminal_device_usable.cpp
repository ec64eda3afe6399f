// Whether the terminal device could open, asked through the terminal database alone (no
// curses library): the program asks this before it loads the device. Outside static programs
// the database's library itself is loaded only when both ends are a terminal.
#include "platform/pm/terminal_check/terminal_device_usable.h"

#include "platform/pm/terminal/terminal_device.h"

#define NCURSES_NOMACROS 1
#include <curses.h>  // the declarations of the terminal database; nothing of curses is called
#include <term.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/libraries/terminfo_calls.h"

namespace volsum::pm {
namespace {

bool gOpen = false;

using libraries::terminfo;
using libraries::TerminfoCalls;

// The terminal type as it may be shown in a message: printable name characters only.
std::string shownTerminalType() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return "(none)";
  std::string out;
  for (const char* p = term; *p != '\0' && out.size() < 40; ++p) {
    bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
                 *p == '-' || *p == '_' || *p == '.' || *p == '+';
    out.push_back(plain ? *p : '?');
  }
  return out;
}

}  // namespace

void setTerminalDeviceOpen(bool open) { gOpen = open; }
bool terminalDeviceOpen() { return gOpen; }

std::string terminalRefusal(TerminalRefusal why) {
  switch (why) {
    case TerminalRefusal::NotATerminal:
      return "standard input and output are not a terminal";
    case TerminalRefusal::InUse:
      return "the terminal is already in use by the window system";
    case TerminalRefusal::UnknownType:
      return "the terminal type " + shownTerminalType() + " is not known (TERM)";
    case TerminalRefusal::CannotPlaceCursor:
      return "the terminal type " + shownTerminalType() + " cannot place the cursor (TERM)";
  }
  return {};
}

bool TerminalDevice::usable(std::string* why) {
  auto fail = [why](TerminalRefusal reason) {
    if (why != nullptr) *why = terminalRefusal(reason);
    return false;
  };
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return fail(TerminalRefusal::NotATerminal);
  if (terminalDeviceOpen()) return fail(TerminalRefusal::InUse);
  // Without the library no terminal type can be told apart: none is known.
  const TerminfoCalls* calls = terminfo();
  if (calls == nullptr) return fail(TerminalRefusal::UnknownType);
  int status = 0;
  if (calls->setupTerm(nullptr, STDOUT_FILENO, &status) != OK) {
    return fail(TerminalRefusal::UnknownType);
  }
  char* place = calls->getString("cup");
  const bool canPlace = place != nullptr && place != reinterpret_cast<char*>(-1);
  calls->remove(calls->setCurrent(nullptr));
  return canPlace ? true : fail(TerminalRefusal::CannotPlaceCursor);
}

}  // namespace volsum::pm
