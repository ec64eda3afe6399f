#include "platform/dos/process_console.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/dos/terminal_console.h"

namespace volsum::dos {
namespace {

TextConsole* overrideConsole = nullptr;
std::unique_ptr<TerminalConsole> terminal;
bool terminalTried = false;

bool noColourWanted() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != 0;
}

}  // namespace

TextConsole* processConsole() {
  if (overrideConsole != nullptr) return overrideConsole;
  if (noColourWanted()) return nullptr;
  if (!terminalTried) {
    terminalTried = true;
    // Colour only where standard output is the controlling terminal itself: a file or a pipe
    // on standard output gets the plain listing, which a redirect can capture.
    if (tcgetsid(STDOUT_FILENO) >= 0) terminal = openControllingTerminal();
  }
  return terminal.get();
}

void setProcessConsole(TextConsole* console) { overrideConsole = console; }

void closeProcessConsole() {
  terminal.reset();
  terminalTried = false;
}

}  // namespace volsum::dos
