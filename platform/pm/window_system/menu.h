#pragma once
// The items a menu window holds.

#include <string>
#include <vector>

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// One item of a menu and its text.
struct MenuItemData {
  MENUITEM item{};
  std::string text;
};
/// The items of a menu window, in order (null for a window that is not a menu).
std::vector<MenuItemData>* menuItems(HWND menu);

}  // namespace volsum::pm
