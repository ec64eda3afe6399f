// The keys that are not plain characters, each with its WM_CHAR flags, character and virtual
// key; characters and the modifiers are added on top.

#include "platform/pm/window_system/key_table.h"

#include <algorithm>
#include <iterator>

#include "platform/pm/templates/pm_constants.h"

namespace volsum::pm {
namespace {

struct KeyCode {
  Key key;
  USHORT flags;  // KC_VIRTUALKEY is added wherever there is a virtual key
  USHORT chr;
  USHORT vkey;
};

// The keys that give a character as well (Enter, Tab, Esc, Backspace) say so with KC_CHAR.
constexpr KeyCode kKeyCodes[] = {
    {Key::Enter, KC_CHAR, '\r', VK_NEWLINE},
    {Key::Tab, KC_CHAR, '\t', VK_TAB},
    {Key::BackTab, KC_CHAR | KC_SHIFT, '\t', VK_BACKTAB},
    {Key::Esc, KC_CHAR, 0x1B, VK_ESC},
    {Key::Backspace, KC_CHAR, 0x08, VK_BACKSPACE},
    {Key::Up, 0, 0, VK_UP},
    {Key::Down, 0, 0, VK_DOWN},
    {Key::Left, 0, 0, VK_LEFT},
    {Key::Right, 0, 0, VK_RIGHT},
    {Key::Home, 0, 0, VK_HOME},
    {Key::End, 0, 0, VK_END},
    {Key::PageUp, 0, 0, VK_PAGEUP},
    {Key::PageDown, 0, 0, VK_PAGEDOWN},
    {Key::Insert, 0, 0, VK_INSERT},
    {Key::Delete, 0, 0, VK_DELETE},
    {Key::F1, 0, 0, VK_F1},
    {Key::F2, 0, 0, VK_F1 + 1},
    {Key::F3, 0, 0, VK_F1 + 2},
    {Key::F4, 0, 0, VK_F1 + 3},
    {Key::F5, 0, 0, VK_F1 + 4},
    {Key::F6, 0, 0, VK_F1 + 5},
    {Key::F7, 0, 0, VK_F1 + 6},
    {Key::F8, 0, 0, VK_F1 + 7},
    {Key::F9, 0, 0, VK_F1 + 8},
    {Key::F10, 0, 0, VK_F1 + 9},
    {Key::F11, 0, 0, VK_F1 + 10},
    {Key::F12, 0, 0, VK_F1 + 11},
};

}  // namespace

void charParams(const KeyEvent& key, MPARAM& mp1, MPARAM& mp2) {
  USHORT fs = 0;
  USHORT vkey = 0;
  USHORT chr = 0;
  if (key.key == Key::Char) {
    fs = KC_CHAR;
    chr = key.ch <= 0xFFFF ? static_cast<USHORT>(key.ch) : USHORT{'?'};
    if (key.ch == U' ') vkey = VK_SPACE;
  } else {
    // Shift+Tab is the back tab however the terminal sends it.
    Key k = key.key == Key::Tab && key.shift ? Key::BackTab : key.key;
    const auto* code = std::find_if(std::begin(kKeyCodes), std::end(kKeyCodes),
                                    [k](const KeyCode& c) { return c.key == k; });
    if (code != std::end(kKeyCodes)) {
      fs = code->flags;
      chr = code->chr;
      vkey = code->vkey;
    }
  }
  if (vkey != 0) fs |= KC_VIRTUALKEY;
  if (key.shift) fs |= KC_SHIFT;
  if (key.ctrl) fs |= KC_CTRL;
  if (key.alt) fs |= KC_ALT;
  mp1 = MPFROMSH2CH(fs, 1, 0);
  mp2 = MPFROM2SHORT(chr, vkey);
}

}  // namespace volsum::pm
