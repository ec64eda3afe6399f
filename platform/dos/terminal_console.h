#pragma once
// The console on a real terminal, through terminfo: draws at explicit positions starting on
// the row where the cursor stood, scrolls the whole screen (so the listing stays in the
// scrollback) and gives the terminal back as it found it, also when a signal ends the program.

#include <chrono>
#include <memory>
#include <string>

#include "platform/dos/text_console.h"

namespace volsum::dos {

/// The terminal capabilities the console uses, read from terminfo.
struct TerminalCapabilities {
  std::string cursorAddress;    ///< cup
  std::string setForeground;    ///< setaf
  std::string setBackground;    ///< setab
  std::string resetAttributes;  ///< sgr0
  std::string bold;             ///< bold
  std::string scrollForward;    ///< ind
  std::string wrapOff;          ///< rmam
  std::string wrapOn;           ///< smam
  std::string cursorReport;     ///< u7
  int colourCount = 0;          ///< colors
  int screenRows = 0;           ///< lines
  int screenColumns = 0;        ///< cols
};

/// Reads the capabilities of terminfo type term for the terminal on fd; false when the type
/// is unknown or dumb or cannot address the cursor.
bool readTerminfo(int fd, const char* term, TerminalCapabilities& caps);
/// A parameterised capability (cup, setaf, setab) with its parameters filled in.
std::string expandCapability(const std::string& cap, int first, int second = 0);

/// The console on one terminal. The colours in force at the start (reported as 7 on 0) are
/// the terminal's own default colours: setting them back gives the terminal its own again.
class TerminalConsole : public TextConsole {
 public:
  /// Takes the terminal on fd of terminfo type term (closing fd at the end when ownsFd); asks
  /// it for the cursor position, waiting at most timeout (no answer: the bottom row). nullptr
  /// when fd is no terminal or the type is unknown, dumb or cannot address the cursor.
  static std::unique_ptr<TerminalConsole> open(int fd, bool ownsFd, const char* term,
                                               std::chrono::milliseconds timeout);
  /// Restores the terminal (attributes, line wrap, cursor at the console's position).
  ~TerminalConsole() override;

 protected:
  void drawRun(int row, int column, const std::vector<Glyph>& glyphs, std::int16_t textColour,
               std::int32_t backColour) override;
  void scrollDevice() override;
  void cursorMoved(int row, int column) override;

 private:
  TerminalConsole(int fd, bool ownsFd, TerminalCapabilities caps, int rows, int columns,
                  TextPosition start);
  void emitColours(std::int16_t textColour, std::int32_t backColour);
  void moveTo(int row, int column);
  void flush();

  int fd_;
  bool ownsFd_;
  TerminalCapabilities caps_;
  std::string out_;
};

/// The controlling terminal (/dev/tty) as a console, for TERM; nullptr when the process has no
/// controlling terminal or TERM does not describe a usable one.
std::unique_ptr<TerminalConsole> openControllingTerminal();

}  // namespace volsum::dos
