#pragma once
// The windows of the window system by handle, and their classes: who is whose parent, owner
// and child, where each lies on the desktop, and which are shown. It sends no messages: the
// system creates and destroys windows through it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/pm/templates/pm_constants.h"

namespace volsum::pm {

struct Window;

/// The window tree, rooted at the desktop window (HWND_DESKTOP).
class WindowTree {
 public:
  /// A tree of the desktop alone, drawn by `desktopProc`.
  explicit WindowTree(PFNWP desktopProc);
  ~WindowTree();
  WindowTree(const WindowTree&) = delete;
  WindowTree& operator=(const WindowTree&) = delete;

  /// The window of a handle, or null.
  Window* window(HWND hwnd);
  /// Registers (or replaces) a window class; the procedure of a class, or null.
  void registerClass(const std::string& name, PFNWP proc) { classes_[name] = proc; }
  PFNWP classProc(const std::string& name) const;
  /// Gives a window a new handle and puts it above its parent's other children; its handle.
  HWND add(std::unique_ptr<Window> w);
  /// Takes a window out of the tree: off its parent's children, and owner of nothing any more.
  void remove(HWND hwnd);

  /// Lower left of the window in desktop pixels.
  POINTL desktopOrigin(HWND hwnd);
  /// The top-level window (child of the desktop) that contains hwnd, 0 for none.
  HWND topLevel(HWND hwnd);
  /// Top-level windows, bottom to top.
  const std::vector<HWND>& topLevels();
  /// Puts a top-level window above all others; false for a window that is not one.
  bool bringToTop(HWND frame);
  /// Whether a window and all its ancestors are visible.
  bool shown(HWND hwnd);

 private:
  std::map<HWND, std::unique_ptr<Window>> windows_;
  std::map<std::string, PFNWP> classes_;
  HWND lastHandle_ = 0x100;
};

}  // namespace volsum::pm
