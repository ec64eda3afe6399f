/*
 * Keeps the windows in a map by handle and links them by handle instead of by pointer, so each
 * step up the tree is a fresh lookup that ends at null when a handle is unknown. The desktop is
 * the root entry made by the constructor, and the order of its children is the stacking order that
 * bringToTop() changes.
 */
#include "platform/pm/window_system/window_tree.h"

#include <algorithm>

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

WindowTree::WindowTree(PFNWP desktopProc) {
  auto desktop = std::make_unique<Window>();
  desktop->hwnd = HWND_DESKTOP;
  desktop->className = "@Desktop";
  desktop->proc = desktopProc;
  desktop->style = WS_VISIBLE;
  windows_[HWND_DESKTOP] = std::move(desktop);
}

WindowTree::~WindowTree() = default;

Window* WindowTree::window(HWND hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

PFNWP WindowTree::classProc(const std::string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

HWND WindowTree::add(std::unique_ptr<Window> w) {
  // Counts up before use: the first window gets 0x101, and a removed window's handle is not given
  // out again.
  const HWND hwnd = ++lastHandle_;
  w->hwnd = hwnd;
  const HWND parent = w->parent;
  windows_[hwnd] = std::move(w);
  if (Window* p = window(parent)) p->children.push_back(hwnd);
  return hwnd;
}

void WindowTree::remove(HWND hwnd) {
  Window* w = window(hwnd);
  if (w == nullptr) return;
  // The window's own children stay in the map; their parent handle then finds nothing, so
  // topLevel() gives 0 and shown() false for them.
  if (Window* p = window(w->parent)) std::erase(p->children, hwnd);
  for (auto& [handle, other] : windows_) {
    if (other->owner == hwnd) other->owner = 0;
  }
  windows_.erase(hwnd);
}

POINTL WindowTree::desktopOrigin(HWND hwnd) {
  POINTL p{0, 0};
  // Positions are relative to the parent: a child at (10, 5) in a frame at (100, 50) gives (110,
  // 55).
  for (Window* w = window(hwnd); w != nullptr && w->hwnd != HWND_DESKTOP; w = window(w->parent)) {
    p.x += w->x;
    p.y += w->y;
  }
  return p;
}

HWND WindowTree::topLevel(HWND hwnd) {
  Window* w = window(hwnd);
  while (w != nullptr && w->parent != HWND_DESKTOP) w = window(w->parent);
  return w == nullptr ? 0 : w->hwnd;
}

const std::vector<HWND>& WindowTree::topLevels() { return window(HWND_DESKTOP)->children; }

bool WindowTree::bringToTop(HWND frame) {
  Window* desktop = window(HWND_DESKTOP);
  auto it = std::find(desktop->children.begin(), desktop->children.end(), frame);
  if (it == desktop->children.end()) return false;
  // Erasing first keeps the others in order: 1, 2, 3 with 2 raised becomes 1, 3, 2.
  desktop->children.erase(it);
  desktop->children.push_back(frame);
  return true;
}

bool WindowTree::shown(HWND hwnd) {
  for (Window* w = window(hwnd); w != nullptr; w = window(w->parent)) {
    if ((w->style & WS_VISIBLE) == 0) return false;
    if (w->hwnd == HWND_DESKTOP) return true;
  }
  return false;
}

}  // namespace volsum::pm
