#include "platform/pm/x11/x11_keys.h"

#include <X11/keysym.h>

namespace volsum::pm::x11 {
namespace {

std::optional<Key> specialKey(unsigned long keysym) {
  switch (keysym) {
    case XK_Return:
    case XK_KP_Enter:
      return Key::Enter;
    case XK_Tab:
    case XK_KP_Tab:
      return Key::Tab;
    case XK_ISO_Left_Tab:
      return Key::BackTab;
    case XK_Escape:
      return Key::Esc;
    case XK_BackSpace:
      return Key::Backspace;
    case XK_Up:
    case XK_KP_Up:
      return Key::Up;
    case XK_Down:
    case XK_KP_Down:
      return Key::Down;
    case XK_Left:
    case XK_KP_Left:
      return Key::Left;
    case XK_Right:
    case XK_KP_Right:
      return Key::Right;
    case XK_Home:
    case XK_KP_Home:
      return Key::Home;
    case XK_End:
    case XK_KP_End:
      return Key::End;
    case XK_Prior:
    case XK_KP_Prior:
      return Key::PageUp;
    case XK_Next:
    case XK_KP_Next:
      return Key::PageDown;
    case XK_Insert:
    case XK_KP_Insert:
      return Key::Insert;
    case XK_Delete:
    case XK_KP_Delete:
      return Key::Delete;
    default:
      break;
  }
  if (keysym >= XK_F1 && keysym <= XK_F12) {
    return static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(keysym - XK_F1));
  }
  return std::nullopt;
}

// The character a keysym types: Latin-1 keysyms are their own code point, the Unicode range
// carries it; the keypad's digits and signs type what they show.
char32_t keysymChar(unsigned long keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
    return static_cast<char32_t>(keysym);
  }
  if (keysym >= 0x1000100 && keysym <= 0x110FFFF) return static_cast<char32_t>(keysym - 0x1000000);
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
    return static_cast<char32_t>(U'0' + (keysym - XK_KP_0));
  switch (keysym) {
    case XK_KP_Space:
      return U' ';
    case XK_KP_Multiply:
      return U'*';
    case XK_KP_Add:
      return U'+';
    case XK_KP_Subtract:
      return U'-';
    case XK_KP_Decimal:
      return U'.';
    case XK_KP_Divide:
      return U'/';
    default:
      return 0;
  }
}

}  // namespace

std::optional<InputEvent> keyFromKeysym(unsigned long keysym, KeyModifiers m) {
  if (const std::optional<Key> key = specialKey(keysym)) {
    if (*key == Key::Esc && m.ctrl && !m.alt) {
      // Ctrl+Esc opens the Window List; the system knows it by the terminal's stand-in key.
      return charEvent(U'w', true);
    }
    if (*key == Key::Esc && m.shift && !m.ctrl && !m.alt) {
      return charEvent(U' ', false, true);  // Shift+Esc: the system menu, as Alt+Space
    }
    if (*key == Key::Tab && m.shift) return keyEvent(Key::BackTab, false, m.ctrl, m.alt);
    if (*key == Key::BackTab) return keyEvent(Key::BackTab, false, m.ctrl, m.alt);
    return keyEvent(*key, m.shift, m.ctrl, m.alt);
  }
  char32_t ch = keysymChar(keysym);
  if (ch == 0) return std::nullopt;
  if (m.ctrl) {
    // A terminal sends Ctrl with a letter or Space as a control byte: the lower-case letter
    // with Ctrl. Other characters with Ctrl type nothing there.
    if (ch >= U'A' && ch <= U'Z') ch = ch - U'A' + U'a';
    if (!((ch >= U'a' && ch <= U'z') || ch == U' ')) return std::nullopt;
    return charEvent(ch, true, m.alt);
  }
  return charEvent(ch, false, m.alt);
}

}  // namespace volsum::pm::x11
