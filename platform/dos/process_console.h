#pragma once
// The process's text console: the controlling terminal, or a console a test puts in place.

#include "platform/dos/text_console.h"

namespace volsum::dos {

/// The console for colour output: the one set with setProcessConsole, else the controlling
/// terminal, taken on first use. nullptr when NO_COLOR is set (non-empty), standard output is
/// not the controlling terminal (a file, a pipe, none), or TERM names no usable terminal: the
/// caller then writes plain text to standard output.
TextConsole* processConsole();
/// Puts a console in place (not owned; tests); nullptr returns to the controlling terminal.
void setProcessConsole(TextConsole* console);
/// Gives the controlling terminal back as it was found (a later processConsole takes it anew).
void closeProcessConsole();

}  // namespace volsum::dos
