#include "platform/pm/program_window.h"

#include <string>

#include "platform/pm/cell_grid.h"
#include "platform/pm/frame.h"
#include "platform/pm/shell.h"
#include "platform/pm/system.h"

namespace volsum::pm {

void describeProgramWindow(System& system) {
  std::string title;
  const IconImage* icon = nullptr;
  for (const SwitchEntry& entry : system.switches()) {
    const Window* w = system.window(entry.data.hwnd);
    if (w == nullptr) continue;
    title = !w->text.empty() ? w->text : switchTitle(entry.data);
    icon = system.pointer(frameIcon(entry.data.hwnd));
    break;
  }
  if (title.empty() && system.active() != 0) {
    // A program without a switch entry is known by its active window.
    if (const Window* w = system.window(system.active())) title = w->text;
    icon = system.pointer(frameIcon(system.active()));
  }
  // Window texts are code-page text; a desktop outside shows the characters they stand for.
  std::string shown;
  for (char32_t ch : decodeText(title)) appendUtf8(shown, ch);
  system.device().setLook(shown, icon);
}

}  // namespace volsum::pm
