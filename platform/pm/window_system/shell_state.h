#pragma once
// What the shell keeps for the windows: the icons and pointers loaded (by pointer handle), the
// switch list, and the slots of minimised windows on the desktop.

#include <map>
#include <vector>

#include "platform/pm/templates/dialog_template.h"
#include "platform/pm/templates/pm_constants.h"

namespace volsum::pm {

/// A switch-list entry.
struct SwitchEntry {
  HSWITCH handle = 0;
  SWCNTRL data{};
};

/// The shell's state.
class ShellState {
 public:
  /// Keeps a loaded icon image under a new pointer handle, with every size of the resource it
  /// came from (null: that image alone); the resource outlives the pointer.
  HPOINTER addPointer(const IconImage& image, const IconResource* sizes = nullptr);
  /// The image of a pointer handle, or null.
  const IconImage* pointer(HPOINTER hptr);
  /// Every size of a pointer's icon, one image a size, the pointer's own first (empty for an
  /// unknown handle).
  std::vector<const IconImage*> pointerSizes(HPOINTER hptr);
  /// Releases a pointer; false for an unknown handle.
  bool removePointer(HPOINTER hptr) { return pointers_.erase(hptr) != 0; }

  /// The switch list, in the order of WinAddSwitchEntry.
  std::vector<SwitchEntry>& switches() { return switches_; }
  /// A new switch-list handle.
  HSWITCH nextSwitchHandle() { return ++lastSwitch_; }

  /// Slots of minimised windows on the desktop, in minimising order.
  std::vector<HWND>& iconSlots() { return iconSlots_; }

  /// Forgets a window that is being destroyed (its switch entries and its icon's slot).
  void forget(HWND hwnd);

 private:
  struct Pointer {
    IconImage image;
    const IconResource* sizes = nullptr;
  };
  std::map<HPOINTER, Pointer> pointers_;
  HPOINTER lastPointer_ = 0;
  std::vector<SwitchEntry> switches_;
  HSWITCH lastSwitch_ = 0;
  std::vector<HWND> iconSlots_;
};

}  // namespace volsum::pm
