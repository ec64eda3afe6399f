/*
 * Two stateless decisions about which half of the executable runs: one weighs the setting against
 * whether the dialog can be shown, the other scans the arguments.
 */
#include "platform/loader/loader.h"

#include "platform/codepage/clean_text.h"

namespace volsum::loader {

std::optional<Half> chooseHalf(const char* systemSetting, bool canPresent,
                               const std::string& whyNot, std::string* error) {
  // Null becomes an empty string, so an unset variable and an empty one take the same branch.
  const std::string setting = systemSetting != nullptr ? systemSetting : "";
  if (setting.empty()) return canPresent ? Half::Pm : Half::Dos;
  if (setting == "dos") return Half::Dos;
  if (setting == "os2") {
    if (canPresent) return Half::Pm;
    if (error != nullptr) *error = "VOLSUM_SYSTEM=os2, but the dialog cannot be shown: " + whyNot;
    return std::nullopt;
  }
  if (error != nullptr) {
    *error = "VOLSUM_SYSTEM must be os2 or dos, not \"" +
             volsum::codepage::cleanSystemText(setting) + "\"";
  }
  return std::nullopt;
}

// The first deciding option wins: "/k /T" gives true, "/? /T" false.
bool asksForPlainListing(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg == nullptr || arg[0] != '/') continue;  // not an option
    // A lone "/" has its terminating zero here and lands in default.
    switch (arg[1]) {
      case 'T':
      case 't':
        return true;
      case 'K':
      case 'k':
      case 'M':
      case 'm':
      case 'S':
      case 's':
      case 'A':
      case 'a':
        break;
      default:
        return false;  // the usage lines: options after it are not read
    }
  }
  return false;
}

}  // namespace volsum::loader
