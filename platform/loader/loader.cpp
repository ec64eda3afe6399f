#include "platform/loader/loader.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "platform/machine/system_text.h"

namespace volsum::loader {

bool terminalCanPresent(std::string* why) {
  auto fail = [why](const char* reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return fail("standard input and output are not a terminal");
  }
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    return fail("the terminal type is not known (TERM)");
  }
  char cup[] = "cup";
  const char* place = tigetstr(cup);
  const bool canPlace = place != nullptr && place != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  cur_term = nullptr;
  if (!canPlace) return fail("the terminal cannot place the cursor (TERM)");
  return true;
}

std::optional<Part> choosePart(const char* systemSetting, bool canPresent,
                               const std::string& whyNot, std::string* error) {
  const std::string setting = systemSetting != nullptr ? systemSetting : "";
  if (setting.empty()) return canPresent ? Part::Pm : Part::Dos;
  if (setting == "dos") return Part::Dos;
  if (setting == "os2") {
    if (canPresent) return Part::Pm;
    if (error != nullptr) *error = "VOLSUM_SYSTEM=os2, but the dialog cannot be shown: " + whyNot;
    return std::nullopt;
  }
  if (error != nullptr) {
    *error = "VOLSUM_SYSTEM must be os2 or dos, not \"" +
             volsum::machine::cleanSystemText(setting) + "\"";
  }
  return std::nullopt;
}

}  // namespace volsum::loader
