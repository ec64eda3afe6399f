#pragma once
// The window system's state between WinInitialize and WinTerminate: the windows, the message
// queue, focus and activation, presentation spaces, the screen picture and the input routing.
// Internal to the stand-in; programs use the Win* calls.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pm/templates/dialog_template.h"
#include "platform/pm/templates/pm_constants.h"
#include "platform/pm/window_system/cell_grid.h"
#include "platform/pm/window_system/device.h"
#include "platform/pm/window_system/message_queue.h"
#include "platform/pm/window_system/shell_state.h"
#include "platform/pm/window_system/window_tree.h"

namespace volsum::pm {

class SurfaceMetrics;
class FrameDesktop;

/// Pixels per character cell: one cell is 8 x 16 pixels (4 x 8 dialog units, 2 pixels each).
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;

/// Integer division rounded down (towards minus infinity) and up, `b` > 0: pixel positions
/// left of or below the desktop's origin fall into cells of their own.
inline constexpr LONG floorDiv(LONG a, LONG b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline constexpr LONG ceilDiv(LONG a, LONG b) { return -floorDiv(-a, b); }

/// A rectangle of screen cells, half-open, row 0 at the top.
struct CellRect {
  int col0 = 0, row0 = 0, col1 = 0, row1 = 0;
  bool empty() const { return col1 <= col0 || row1 <= row0; }
  bool contains(int col, int row) const {
    return col >= col0 && col < col1 && row >= row0 && row < row1;
  }
  CellRect intersect(const CellRect& o) const;
};

/// Class-specific state of a window.
struct WindowExtra {
  virtual ~WindowExtra() = default;
};

/// One window.
struct Window {
  HWND hwnd = 0;
  std::string className;
  PFNWP proc = nullptr;
  HWND parent = 0;
  HWND owner = 0;
  USHORT id = 0;
  ULONG style = 0;
  std::string text;
  LONG x = 0, y = 0, cx = 0, cy = 0;  ///< pixels, relative to the parent
  std::vector<HWND> children;         ///< bottom to top
  std::map<ULONG, std::vector<std::uint8_t>> presParams;
  std::unique_ptr<WindowExtra> extra;
  bool destroying = false;
};

/// A modal interaction the system runs itself: a pull-down menu, moving a window, the
/// Window List. While one is open it receives all input.
class Tracker {
 public:
  virtual ~Tracker() = default;
  virtual void key(const KeyEvent& key) = 0;
  /// A mouse event; the tracker closes itself when the click is not its own.
  virtual void mouse(const MouseEvent& mouse) = 0;
  virtual void draw(CellGrid& grid) = 0;
  /// Draws the tracker on a device with windows of its own (nothing by default: it then shows
  /// only through what it changes).
  virtual void drawWindows(DesktopWindows&) {}
  /// Whether the tracker shows a pop-up window there.
  virtual bool hasPopup() const { return false; }
  /// The text of the desktop line while the tracker runs.
  virtual std::string hint() const = 0;
  /// False when the tracker depends on a window that no longer exists.
  virtual bool alive() const { return true; }
};

/// The state of one presentation space.
struct PaintSpace {
  HWND hwnd = 0;
  LONG originX = 0, originY = 0;  ///< the window's lower left, desktop pixels
  /// What may be drawn, in the surface's units where the surface places the window (screen
  /// cells, or pixels of its top-level window).
  PixelRect clip;
  /// The top-level window's canvas where paints go to pixels (null for cells, and outside a
  /// paint there).
  Canvas* canvas = nullptr;
};

/// A cell rectangle as a rectangle of a surface whose units are cells.
inline PixelRect cellArea(const CellRect& r) {
  return PixelRect{r.col0, r.row0, r.col1 - r.col0, r.row1 - r.row0};
}
/// The cells of a rectangle of a surface whose units are cells.
inline CellRect cellsIn(const PixelRect& r) { return CellRect{r.x, r.y, r.right(), r.bottom()}; }

/// The window of the open pop-up menu on a device with windows of its own (no window handle
/// of the window system names it).
inline constexpr HWND kPopupWindow = 0xFFFFFF00;
/// The window of the tooltip there.
inline constexpr HWND kTipWindow = 0xFFFFFF01;

/// What the window system calls in the layers built on it (frames, dialogs, the shell), so
/// that it includes none of them; WinInitialize fills it in.
struct SystemHooks {
  /// The focus a frame keeps for its next activation, and that focus (0: none).
  void (*rememberFocus)(HWND frame, HWND focus) = nullptr;
  HWND (*savedFocus)(HWND frame) = nullptr;
  /// A key the shell or the active frame takes before the focus window (active: 0 for none);
  /// true when it was taken.
  bool (*shellKey)(HWND active, const KeyEvent& key) = nullptr;
  /// A window is being destroyed: what the layers above keep of it goes.
  void (*forget)(HWND hwnd) = nullptr;
};

/// The window system (one per process).
class System {
 public:
  explicit System(std::unique_ptr<Device> device, const SystemHooks& hooks = {});
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  /// The device drawn on and read from.
  Device& device() { return *device_; }
  /// The measures of the surface this system's windows are painted on.
  SurfaceMetrics& metrics() { return *metrics_; }
  /// What the desktop does with top-level frames (decorations, icons, moves).
  FrameDesktop& frameDesktop() { return *frameDesktop_; }
  /// The desktop's size in pixels (the screen less the desktop line on a device of cells).
  LONG desktopWidth();
  LONG desktopHeight();

  // Windows.
  /// The window tree; its most used questions are asked of the system too.
  WindowTree& tree() { return tree_; }
  /// The window of a handle, or null.
  Window* window(HWND hwnd) { return tree_.window(hwnd); }
  /// Creates a window (WM_CREATE sent); 0 when the class is unknown or the parent invalid.
  HWND create(HWND parent, const std::string& className, const std::string& text, ULONG style,
              LONG x, LONG y, LONG cx, LONG cy, HWND owner, USHORT id, const void* ctlData,
              const std::vector<PresParam>* presParams);
  /// Destroys a window and its children (WM_DESTROY to each, parent first).
  void destroy(HWND hwnd);
  /// Registers (or replaces) a window class.
  void registerClass(const std::string& name, PFNWP proc) { tree_.registerClass(name, proc); }

  // Messages.
  /// Calls the window procedure (0 for an unknown window).
  MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
  /// Queues a message; false for an unknown window (WM_QUIT needs none).
  bool post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
  /// Next message; false once the input has ended (WM_QUIT).
  bool getMessage(QMSG& msg);
  /// Makes every later getMessage answer WM_QUIT.
  void postQuit() { queue_.quit(); }
  /// Starts or restarts a window's timer (WinStartTimer); false for an unknown window or id 0.
  bool startTimer(HWND hwnd, ULONG id, ULONG intervalMs);
  /// Stops a window's timer; false when it was not running.
  bool stopTimer(HWND hwnd, ULONG id);

  // Geometry.
  /// Lower left of the window in desktop pixels.
  POINTL desktopOrigin(HWND hwnd) { return tree_.desktopOrigin(hwnd); }
  /// The window's cells on the screen, not clipped.
  CellRect cellRect(HWND hwnd);
  /// The window's cells clipped by its ancestors and the screen.
  CellRect visibleRect(HWND hwnd);
  /// Rows of the desktop (the screen without the desktop line).
  int desktopRows();
  int screenCols();
  /// Screen row of a desktop row counted from the bottom.
  int screenRow(int rowFromBottom) { return desktopRows() - 1 - rowFromBottom; }

  // Focus and activation.
  /// The focus window and the active top-level window (0: none).
  HWND focus() const { return focus_; }
  HWND active() const { return active_; }
  /// Moves the focus (WM_SETFOCUS to both windows) and activates its top-level window.
  void setFocus(HWND hwnd);
  /// Activates a top-level window, brings it to the top and restores its saved focus.
  void activate(HWND frame);
  /// The top-level window (child of the desktop) that contains hwnd.
  HWND topLevel(HWND hwnd) { return tree_.topLevel(hwnd); }
  /// Top-level windows, bottom to top.
  const std::vector<HWND>& topLevels() { return tree_.topLevels(); }
  /// Puts a top-level window above all others.
  void bringToTop(HWND frame);
  /// Activates the topmost visible, enabled top-level window other than `except`.
  void activateNext(HWND except);
  /// Whether a window and all its ancestors are visible.
  bool shown(HWND hwnd) { return tree_.shown(hwnd); }

  // Painting.
  /// Asks for the screen to be drawn again before the next wait for input; without it (or a
  /// message sent, a resize or a redraw request) the picture stays as it was presented.
  void invalidate() { dirty_ = true; }
  /// Draws the desktop, every shown top-level window and the open tracker, and presents the
  /// picture (the frames' desktop does, through paintTree).
  void render();
  /// Paints a window and its shown children (WM_PAINT to each, parents before children), each
  /// clipped to where it lies inside `clip` (surface units); `canvas`: the top-level window's
  /// pixels, null for the screen's cells.
  void paintTree(HWND hwnd, const PixelRect& clip, Canvas* canvas);
  /// A presentation space for the window: the current paint's clip, or its visible cells.
  HPS beginPaint(HWND hwnd);
  /// The state of a presentation space, or null.
  PaintSpace* space(HPS hps);
  /// Releases a presentation space.
  void endPaint(HPS hps) { spaces_.erase(hps); }
  /// The picture being drawn.
  CellGrid& grid() { return grid_; }
  /// Shows the text cursor at a screen cell in this picture.
  void setCursor(int col, int row) { cursor_ = CellPos{col, row}; }
  /// The text cursor of this picture (none: hidden), and forgets it for a new picture.
  std::optional<CellPos> cursor() const { return cursor_; }
  void clearCursor() { cursor_.reset(); }

  // Input.
  /// Routes one input event: to the open tracker, the shell's and the frame's keys, or as
  /// WM_CHAR / WM_BUTTON1DOWN / WM_WHEEL to a window.
  void dispatchInput(const InputEvent& event);
  /// Opens a tracker (closing the one before); it gets all input until it closes itself.
  void openTracker(std::unique_ptr<Tracker> tracker);
  /// Closes the open tracker (it is destroyed once the current event is handled).
  void closeTracker() {
    closing_ = std::move(tracker_);
    dirty_ = true;
  }
  /// The open tracker, or null.
  Tracker* tracker() { return tracker_.get(); }
  /// The window of a top-level window's tree at a point of the surface (surface units).
  HWND hitTest(HWND hwnd, int x, int y);
  /// A click (button 1) or a wheel turn (4 up, 5 down) at a point of the surface over a
  /// top-level window: activates it and posts WM_BUTTON1DOWN or WM_WHEEL to the window there.
  void press(HWND top, int x, int y, int button);
  /// The frame of the program's first switch entry, else the first top-level without owner.
  HWND programWindow();

  /// The shell's state: pointers, the switch list, the icons' slots on the desktop.
  ShellState& shell() { return shell_; }
  std::vector<HWND>& iconSlots() { return shell_.iconSlots(); }

  /// Shows a tooltip (code-page text) by the pointer while it stays over the window that
  /// answers WM_MOUSEMOVE with it (where the desktop reports the pointer's moves).
  void showTip(const std::string& text);

  /// Sends the pointer's moves and the button's release (WM_MOUSEMOVE, WM_BUTTON1UP) to this
  /// window until the release, wherever the pointer is in its frame's window: a scroll bar's
  /// thumb dragged (where the desktop reports the pointer's moves).
  void capturePointer(HWND hwnd);

  /// Starts dragging a frame by its title bar: the button's release moves it.
  void startDrag(HWND frame, int col, int row);

 private:
  void routeKey(const KeyEvent& key);
  /// Posts WM_TIMER for every timer that is due (earliest first) and sets each one's next time;
  /// false when none was.
  bool postDueTimers();
  /// Milliseconds until the next timer is due (0: one is), -1 without timers.
  int timeUntilNextTimer();

  struct Timer {
    HWND hwnd = 0;
    ULONG id = 0;
    ULONG interval = 0;       ///< ms
    std::int64_t due = 0;     ///< on the device's clock
    std::uint64_t order = 0;  ///< when it was (re)started: timers due together go in this order
  };

  SystemHooks hooks_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<SurfaceMetrics> metrics_;
  std::unique_ptr<FrameDesktop> frameDesktop_;
  WindowTree tree_;
  MessageQueue queue_;
  ShellState shell_;
  HWND focus_ = 0;
  HWND active_ = 0;
  bool dirty_ = true;  ///< something changed since the picture was last presented
  CellGrid grid_;
  std::optional<CellPos> cursor_;
  std::map<HPS, PaintSpace> spaces_;
  HPS lastSpace_ = 0;
  std::unique_ptr<Tracker> tracker_;
  std::unique_ptr<Tracker> closing_;
  std::vector<Timer> timers_;
  std::uint64_t timersStarted_ = 0;
};

/// The running window system, or null outside WinInitialize ... WinTerminate.
System* currentSystem();
/// Sets the running window system (WinInitialize, WinTerminate).
void setCurrentSystem(System* system);

/// The class-specific state of a window, if it is of type T.
template <class T>
T* extraOf(HWND hwnd) {
  System* s = currentSystem();
  if (s == nullptr) return nullptr;
  Window* w = s->window(hwnd);
  return w == nullptr ? nullptr : dynamic_cast<T*>(w->extra.get());
}

/// The window procedures of the built-in classes, one per source file.
MRESULT EXPENTRY frameProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY buttonProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY staticProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY listBoxProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY sliderProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY menuProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY frameControlProc(HWND, ULONG, MPARAM, MPARAM);

}  // namespace volsum::pm
