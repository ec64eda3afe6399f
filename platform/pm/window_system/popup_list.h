#pragma once
// A list that pops up over the desktop and takes all input while it is open: the system
// menu's pull-down and the Window List are both one.

#include <string>
#include <vector>

#include "platform/pm/window_system/system.h"

namespace volsum::pm {

/// One row of a pop-up list.
struct PopupRow {
  std::u32string label;
  int mnemonic = -1;    ///< index into label of the underlined character, -1 for none
  std::u32string keys;  ///< shown against the right edge (an accelerator), may be empty
  bool separator = false;
  bool enabled = true;
};

/// A box of rows with a cursor on the rows that can be chosen. Up/Down/Home/End move it,
/// Enter, Space, a mnemonic letter or a click chooses, Esc or a click outside closes.
class PopupList : public Tracker {
 public:
  /// What sets one list apart from another in its box.
  struct Look {
    std::u32string heading;    ///< centred in the top border, may be empty
    std::u32string emptyText;  ///< the row shown while there are no rows, may be empty
    int minWidth = 12;         ///< the box's narrowest width in cells
    int widthExtra = 7;        ///< cells the box adds around the widest label and keys
    int gap = 0;               ///< blank rows above and below the rows
    /// Whether choosing where there is nothing to choose still closes the list.
    bool closesOnNothing = false;
  };

  explicit PopupList(Look look) : look_(std::move(look)) {}

  void key(const KeyEvent& key) override;
  void mouse(const MouseEvent& m) override;
  void draw(CellGrid& grid) override;
  /// On a device with windows of its own the list is a pop-up window: at the top left of the
  /// frame it belongs to, or in the middle of the screen.
  void drawWindows(DesktopWindows& windows) override;
  bool hasPopup() const override { return true; }

 protected:
  /// The rows as they are now (read afresh for every key, click and picture).
  virtual std::vector<PopupRow> rows() const = 0;
  /// The upper left cell of a box of this size (kept on the screen afterwards).
  virtual CellPos place(int width, int height) const = 0;
  /// Acts on the chosen row; the list has closed already.
  virtual void chosen(int index) = 0;
  /// The frame the list belongs to (its pop-up window opens at the frame's top left), 0 for
  /// none (the middle of the screen).
  virtual HWND anchor() const { return 0; }
  /// A key only this list knows; true when it was one.
  virtual bool ownKey(const KeyEvent&) { return false; }

  /// The next row from `from` in direction `step` (+1 or -1) that can be chosen, round the
  /// end; `from` itself (or -1) when there is none.
  int next(int from, int step) const;
  /// Closes the list and acts on row `index` if it can be chosen.
  void choose(int index);

  int cursor_ = -1;

 private:
  static bool choosable(const std::vector<PopupRow>& rows, int index);
  CellRect boxRect(const std::vector<PopupRow>& rows) const;
  /// The pop-up window's rows in its pixels: the top of each row and the height of all (the
  /// paddings times the pixel scale).
  std::vector<int> pixelRows(const std::vector<PopupRow>& rows, int lineHeight, int scale,
                             int* height) const;

  Look look_;
};

}  // namespace volsum::pm
