#pragma once
// Helpers the parts of the window system share: colours, drawing into a presentation space,
// the frame's services, icons and the shell. Internal to the stand-in.

#include <optional>
#include <string>
#include <string_view>

#include "platform/pm/system.h"

namespace volsum::pm {

// Colours.
/// The RGB of a CLR_* index (CLR_DEFAULT and unknown indexes give `fallback`).
Rgb colorOf(LONG clr, Rgb fallback = Rgb{0, 0, 0});
/// Colours of the system's own parts.
inline constexpr Rgb kDesktopColor{0, 96, 128};
inline constexpr Rgb kDialogColor{204, 204, 204};
inline constexpr Rgb kTextColor{0, 0, 0};
inline constexpr Rgb kDisabledTextColor{128, 128, 128};
inline constexpr Rgb kActiveTitleColor{0, 0, 128};
inline constexpr Rgb kInactiveTitleColor{160, 160, 160};
inline constexpr Rgb kTitleTextColor{255, 255, 255};
inline constexpr Rgb kBorderColor{64, 64, 64};
inline constexpr Rgb kMenuColor{230, 230, 230};
inline constexpr Rgb kMenuHiliteColor{0, 0, 128};
inline constexpr Rgb kWhite{255, 255, 255};
/// A colour presentation parameter of the window (not inherited), if it is set.
std::optional<Rgb> presColor(HWND hwnd, ULONG id);

/// Text with '~' mnemonics taken apart: the characters shown and the index of the marked one.
struct MnemonicText {
  std::u32string shown;
  int mnemonic = -1;  ///< index into shown, -1 for none
};
MnemonicText parseMnemonic(std::string_view text);
/// The mnemonic character of a text in lower case, 0 for none.
char32_t mnemonicOf(std::string_view text);
/// Lower-case of an ASCII letter (other characters unchanged).
char32_t lowerAscii(char32_t ch);

/// Drawing into a presentation space in the window's cells (x from the left, y from the top).
class Painter {
 public:
  /// A painter over a presentation space (invalid for an unknown one: it then draws nothing).
  explicit Painter(HPS hps);
  bool valid() const { return space_ != nullptr; }
  /// The window's size in cells (not clipped).
  int width() const { return area_.col1 - area_.col0; }
  int height() const { return area_.row1 - area_.row0; }
  /// Fills cells with a character and colours.
  void fill(int x, int y, int w, int h, Rgb bg, char32_t ch = U' ', Rgb fg = Rgb{});
  /// Writes one character; bg empty keeps the cell's background.
  void glyph(int x, int y, char32_t ch, Rgb fg, std::optional<Rgb> bg, std::uint8_t attr = 0);
  /// Writes text (UTF-8); with `mnemonic` the '~' marks underline; returns the columns used.
  int text(int x, int y, std::string_view utf8, Rgb fg, std::optional<Rgb> bg,
           bool mnemonic = false, int maxWidth = -1);
  /// Writes already decoded text.
  int text32(int x, int y, const std::u32string& chars, Rgb fg, std::optional<Rgb> bg,
             int underline = -1, int maxWidth = -1);
  /// Places the text cursor (only inside the clip).
  void cursor(int x, int y);
  /// The screen cell of a window cell.
  int screenCol(int x) const { return area_.col0 + x; }
  int screenRow(int y) const { return area_.row0 + y; }
  /// Window pixel rectangle of a window cell range (for OWNERITEM rectangles).
  RECTL pixelRect(int x, int y, int w, int h) const;

 private:
  PaintSpace* space_ = nullptr;
  CellRect area_;
};

/// Draws an icon image over a cell rectangle (two pixel rows per cell with half blocks).
void drawIconCells(CellGrid& grid, const IconImage& image, const CellRect& area,
                   const CellRect& clip);

// Frame services (frame.cpp).
/// Creation data of a frame (WM_CREATE's first parameter): its FCF_* flags.
struct FrameCreate {
  ULONG frameFlags = 0;
};
/// Whether the window is a frame.
bool isFrame(HWND hwnd);
/// The FCF_* flags the frame was created with (0 for other windows).
ULONG frameFlagsOf(HWND frame);
/// The item that gets the focus when the frame is activated again.
void rememberFocus(HWND frame, HWND focus);
HWND savedFocus(HWND frame);
/// The icon set with WM_SETICON (0: none).
HPOINTER frameIcon(HWND frame);
/// Handles the frame's accelerator keys; true when the key was one.
bool frameAccelerator(HWND frame, const KeyEvent& key);
/// Opens the system menu of the frame as a pull-down.
void openSystemMenu(HWND frame);
/// Recomputes which system-menu items are enabled from the frame's state and flags.
void updateSystemMenu(HWND frame);
/// Restores a minimised, maximised or hidden frame to its normal state.
void restoreFrame(HWND frame);
/// The interior origin of a frame (pixels inside its lower left corner).
inline constexpr LONG kFrameInsetX = kCellWidth;
inline constexpr LONG kFrameInsetY = kCellHeight;

// Dialogs (dialog.cpp).
/// Whether the window is a dialog frame still in its modal loop.
bool isDialog(HWND hwnd);
/// Presses a push button as the user would (WM_COMMAND or, for BS_HELP, WM_HELP to its owner).
void pressButton(HWND button);
/// The dialog code of a window (WM_QUERYDLGCODE).
ULONG dialogCode(HWND hwnd);

// Menus (menu.cpp).
struct MenuItemData {
  MENUITEM item{};
  std::string text;
};
/// The items of a menu window, in order (null for a window that is not a menu).
std::vector<MenuItemData>* menuItems(HWND menu);

// The shell (shell.cpp).
void openWindowList();
/// Restores, shows and activates the window of a switch entry.
void switchTo(HWND hwnd);
/// The desktop line when no tracker runs.
std::string desktopHint();
/// Draws minimised windows as icons with their titles.
void drawDesktopIcons(System& system);
/// The cells of the icon of slot `index`.
CellRect iconSlotRect(System& system, int index);

}  // namespace volsum::pm

namespace volsum::pm {

/// The modal state of a dialog frame.
struct DialogState {
  bool isDialog = false;
  bool dismissed = false;
  ULONG result = 0;
};
/// The dialog state of a frame (null for other windows).
DialogState* dialogState(HWND frame);

/// The window cell (x from the left, y from the top) that a window pixel point falls in.
CellPos cellOfPoint(HWND hwnd, LONG x, LONG y);

}  // namespace volsum::pm
