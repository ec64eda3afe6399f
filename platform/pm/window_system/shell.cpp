// The shell: the switch list and the Window List that shows it, minimised windows as icons on
// the desktop, the desktop line, and the bell.

#include "platform/pm/window_system/shell.h"

#include <algorithm>
#include <cstring>

#include "platform/pm/window_system/desktop.h"
#include "platform/pm/window_system/dialog_scroll.h"
#include "platform/pm/window_system/frame.h"
#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/popup_list.h"
#include "platform/pm/window_system/system_colors.h"

namespace volsum::pm {
namespace {

constexpr int kSlotWidth = 14;

std::vector<SwitchEntry> visibleEntries() {
  std::vector<SwitchEntry> out;
  System* s = currentSystem();
  for (const SwitchEntry& e : s->shell().switches()) {
    if (e.data.uchVisibility == SWL_VISIBLE && s->window(e.data.hwnd) != nullptr) {
      out.push_back(e);
    }
  }
  return out;
}

// The Window List: the switch titles; Enter or a click switches to one, Esc closes.
class WindowList : public PopupList {
 public:
  WindowList() : PopupList(Look{U" Window List ", U"(no windows)", 24, 5, 1, true}) {
    std::vector<SwitchEntry> entries = visibleEntries();
    HWND active = currentSystem()->active();
    cursor_ = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].data.hwnd == active) cursor_ = static_cast<int>(i);
    }
  }

  std::string hint() const override {
    return " Window List: Up/Down choose  Enter switches to the window  Esc closes";
  }

 protected:
  std::vector<PopupRow> rows() const override {
    std::vector<PopupRow> out;
    for (const SwitchEntry& e : visibleEntries()) {
      PopupRow row;
      row.label = decodeText(switchTitle(e.data));  // as it stands: a '~' in a title is a '~'
      out.push_back(row);
    }
    return out;
  }

  CellPos place(int width, int height) const override {
    System* s = currentSystem();
    return CellPos{std::max((s->screenCols() - width) / 2, 0),
                   std::max((s->desktopRows() - height) / 2, 0)};
  }

  void chosen(int index) override {
    switchTo(visibleEntries()[static_cast<std::size_t>(index)].data.hwnd);
  }

  bool ownKey(const KeyEvent& key) override {
    if (key.key != Key::Char || !key.ctrl || lowerAscii(key.ch) != U'w') return false;
    currentSystem()->closeTracker();  // Ctrl+W again
    return true;
  }
};

/// The text the desktop shows around the windows: its lines, and a notice below the program's
/// window.
struct DesktopText {
  std::vector<std::string> lines;
  std::vector<std::string> notice;
};

DesktopText& desktopText() {
  static DesktopText stored;
  return stored;
}

/// Keeps text in place of what stored held; the screen is drawn again to show it.
void replaceShown(std::vector<std::string>& stored, std::vector<std::string> text) {
  stored = std::move(text);
  if (System* s = currentSystem()) s->invalidate();
}

}  // namespace

void setDesktopLines(std::vector<std::string> text) {
  replaceShown(desktopText().lines, std::move(text));
}

const std::vector<std::string>& desktopLines() { return desktopText().lines; }

void setDesktopNotice(std::vector<std::string> text) {
  replaceShown(desktopText().notice, std::move(text));
}

const std::vector<std::string>& desktopNotice() { return desktopText().notice; }

std::string switchTitle(const SWCNTRL& data) {
  return std::string(data.szSwtitle, strnlen(data.szSwtitle, sizeof data.szSwtitle));
}

void openWindowList() { currentSystem()->openTracker(std::make_unique<WindowList>()); }

void switchTo(HWND hwnd) {
  System* s = currentSystem();
  HWND frame = s->topLevel(hwnd);
  if (frame == 0) return;
  restoreFrame(frame);
  s->activate(frame);
  Window* w = s->window(frame);
  if ((w->style & WS_DISABLED) == 0) return;
  // A window that waits for its modal dialog: the dialog comes up in front of it.
  HWND target = frame;
  for (bool found = true; found;) {
    found = false;
    for (HWND top : s->topLevels()) {
      Window* t = s->window(top);
      if (t->owner == target && (t->style & WS_VISIBLE) != 0) {
        target = top;
        found = true;
        break;
      }
    }
  }
  if (target != frame) {
    restoreFrame(target);
    s->activate(target);
  }
}

std::string desktopHint() {
  System* s = currentSystem();
  // The sideways keys only while the active dialog's list is wider than it shows.
  const bool sideways = s->active() != 0 && dialogListScrollsSideways(s->active());
  std::vector<const char*> keys = {"F1 Help", "Alt+F4 Close", "F10 Menu"};
  if (sideways) keys.push_back("Ctrl+Left/Right Scroll");
  keys.push_back("Ctrl+W Window List");
  // The most needed first: on a narrow screen the keys that do not fit whole are left out.
  const std::size_t width = static_cast<std::size_t>(std::max(s->screenCols(), 0));
  std::string line = " ";
  line += keys.front();
  for (std::size_t k = 1; k < keys.size(); ++k) {
    const std::string more = line + "  " + keys[k];
    if (more.size() > width) break;
    line = more;
  }
  return line;
}

CellRect iconSlotRect(System& system, int index) {
  int rows = system.desktopRows();
  int col = 1 + index * kSlotWidth;
  return CellRect{col, rows - 3, col + kSlotWidth - 2, rows};
}

void drawDesktopIcons(System& system) {
  std::vector<HWND>& slots = system.iconSlots();
  CellRect screen{0, 0, system.screenCols(), system.desktopRows()};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Window* w = system.window(slots[i]);
    if (w == nullptr || (w->style & WS_VISIBLE) == 0) continue;
    CellRect slot = iconSlotRect(system, static_cast<int>(i));
    int iconCol = slot.col0 + (slot.col1 - slot.col0 - 4) / 2;
    CellRect icon{iconCol, slot.row0, iconCol + 4, slot.row0 + 2};
    if (const IconImage* image = system.shell().pointer(frameIcon(slots[i]))) {
      drawIconCells(system.grid(), *image, icon, screen);
    } else {
      for (int row = icon.row0; row < icon.row1; ++row) {
        for (int col = icon.col0; col < icon.col1; ++col) {
          system.grid().set(col, row, Cell{U'▒', kWhite, kDesktopColor, 0});
        }
      }
    }
    bool active = system.active() == slots[i];
    std::u32string title = decodeText(w->text);
    int width = slot.col1 - slot.col0;
    if (static_cast<int>(title.size()) > width) title.resize(static_cast<std::size_t>(width));
    int start = slot.col0 + (width - static_cast<int>(title.size())) / 2;
    for (std::size_t k = 0; k < title.size(); ++k) {
      system.grid().set(
          start + static_cast<int>(k), slot.row1 - 1,
          Cell{title[k], active ? kTextColor : kWhite, active ? kWhite : kDesktopColor, 0});
    }
  }
}

}  // namespace volsum::pm

HSWITCH WinAddSwitchEntry(const SWCNTRL* pswctl) {
  volsum::pm::System* s = volsum::pm::currentSystem();
  if (s == nullptr || pswctl == nullptr) return 0;
  volsum::pm::SwitchEntry entry;
  entry.handle = s->shell().nextSwitchHandle();
  entry.data = *pswctl;
  entry.data.szSwtitle[sizeof entry.data.szSwtitle - 1] = '\0';
  s->shell().switches().push_back(entry);
  s->invalidate();
  return entry.handle;
}

ULONG WinRemoveSwitchEntry(HSWITCH hsw) {
  volsum::pm::System* s = volsum::pm::currentSystem();
  if (s == nullptr) return 1;
  auto& list = s->shell().switches();
  auto it = std::find_if(list.begin(), list.end(),
                         [hsw](const volsum::pm::SwitchEntry& e) { return e.handle == hsw; });
  if (it == list.end()) return 1;
  list.erase(it);
  return 0;
}
