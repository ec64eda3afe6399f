#pragma once
// What a device reports: keys, mouse buttons, a new size, what happened to a window of its
// own, the end of its input, or that the time it was given to wait passed.

#include <cstdint>

namespace volsum::pm {

/// A key that is not a plain character.
enum class Key : std::uint8_t {
  None,
  Char,  ///< a character key; KeyEvent::ch holds it
  Enter,
  Tab,
  BackTab,
  Esc,
  Backspace,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  F1,  ///< F1 ... F12 follow in order
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

/// One key press with its modifiers.
struct KeyEvent {
  Key key = Key::None;
  char32_t ch = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

/// A mouse button event at a cell (row 0 at the top), or on a device with windows of its own
/// at a pixel of a frame's window (`frame` not 0; x right, y down from its top left). Button 1
/// left, 2 middle, 3 right, 4 wheel up, 5 wheel down; 0 (there only) the pointer moved, or left
/// the window (x and y -1).
struct MouseEvent {
  int col = 0;
  int row = 0;
  int button = 1;
  bool press = true;
  std::uint32_t frame = 0;
  int x = 0, y = 0;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

/// What a device with windows of its own reports about one of them.
struct FrameEvent {
  enum class What : std::uint8_t {
    Close,      ///< the window manager's close
    Minimized,  ///< iconified by the window manager
    Restored,   ///< shown again after being iconified
    Moved,      ///< moved on the screen by the window manager
  } what = What::Close;
  std::uint32_t frame = 0;
  int x = 0, y = 0;  ///< Moved: the new top left on the screen
  friend bool operator==(const FrameEvent&, const FrameEvent&) = default;
};

/// One input event. Timeout: the wait's time passed with no input.
struct InputEvent {
  enum class Kind : std::uint8_t {
    Key,
    Mouse,
    Resize,
    Redraw,
    End,
    Frame,
    Timeout
  } kind = Kind::Key;
  KeyEvent key;
  MouseEvent mouse;
  FrameEvent frame;
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

/// Shorthands for building events: a key, a character key, a mouse button.
inline InputEvent keyEvent(Key key, bool shift = false, bool ctrl = false, bool alt = false) {
  InputEvent e;
  e.key = KeyEvent{key, 0, shift, ctrl, alt};
  return e;
}
inline InputEvent charEvent(char32_t ch, bool ctrl = false, bool alt = false) {
  InputEvent e;
  e.key = KeyEvent{Key::Char, ch, false, ctrl, alt};
  return e;
}
inline InputEvent mouseEvent(int col, int row, int button = 1, bool press = true) {
  InputEvent e;
  e.kind = InputEvent::Kind::Mouse;
  e.mouse = MouseEvent{col, row, button, press};
  return e;
}

}  // namespace volsum::pm
