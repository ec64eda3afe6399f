#pragma once
// Dialogs fitted to the screen. A column is 4 dialog units while the frame fits the screen's
// width at that scale; on a narrower screen the template's width is mapped onto the screen's
// (down to 8 units a column, the coarsest that still keeps every control apart). Rows are
// always 8 units: a frame taller than the screen keeps its title bar on the top row and is cut
// at the bottom. Text keeps one character a column at every scale, so a header line above a
// list box lines up with the list box's columns. Fitted, a push button is still wide enough for
// its whole label between the brackets of the default emphasis, with a blank column beside a
// neighbour it had room from in the template: its neighbours in the row move aside for it.

#include <vector>

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// A window rectangle in pixels, relative to the parent, origin at the lower left.
struct PixelBox {
  LONG x = 0, y = 0, cx = 0, cy = 0;
};

/// Where a template's frame and controls go.
struct DialogGeometry {
  PixelBox frame;
  std::vector<PixelBox> controls;  ///< in template order
};

/// The geometry of `t` on a desktop of `cols` x `rows` cells; only a dialog on the desktop
/// (`onDesktop`) is moved and fitted to stay on the screen.
DialogGeometry layoutDialog(const DialogTemplate& t, int cols, int rows, bool onDesktop);

/// The geometry of `t` on a device whose frames are windows of their own, in its pixels: a
/// dialog unit is a quarter of the dialog font's average character width and an eighth of its
/// height. The frame is the template's size (the window manager adds the border and title),
/// centred on `owner` (a frame) or, without one, on the screen of `screenWidth` x
/// `screenHeight` pixels.
DialogGeometry layoutDialogPixels(const DialogTemplate& t, const FontMetrics& dialogFont,
                                  int screenWidth, int screenHeight, const PixelBox* owner);
/// Dialog units to pixels through a font (x: a quarter of its average width, y: an eighth of
/// its height), rounded to the nearest pixel.
LONG unitsToPixelsX(LONG units, const FontMetrics& font);
LONG unitsToPixelsY(LONG units, const FontMetrics& font);

/// Remembers that `frame` was laid out from `t` for the current screen, with `items` its
/// controls in template order, so that a change of the screen's size lays it out again.
void rememberDialogLayout(HWND frame, const DialogTemplate& t, std::vector<HWND> items);
/// Forgets the layout of a window being destroyed (nothing for other windows).
void forgetDialogLayout(HWND hwnd);
/// Lays out again, from their templates, the dialogs laid out for another screen size.
void fitDialogsToScreen(System& system);

}  // namespace volsum::pm
