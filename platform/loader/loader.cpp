#include "platform/loader/loader.h"

#include "platform/machine/system_text.h"

namespace volsum::loader {

std::optional<Half> chooseHalf(const char* systemSetting, bool canPresent,
                               const std::string& whyNot, std::string* error) {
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
             volsum::machine::cleanSystemText(setting) + "\"";
  }
  return std::nullopt;
}

}  // namespace volsum::loader
