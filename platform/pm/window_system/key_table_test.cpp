// Every key's WM_CHAR: flags, character and virtual key, written out here key by key so that
// a changed row of the translation shows as the key it breaks.

#include "platform/pm/window_system/key_table.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/pm/templates/pm_constants.h"

namespace volsum::pm {
namespace {

// One key press and the three values expected back from `charParams`; `flags` is the full set,
// including those the function adds itself.
struct KeyCase {
  const char* name;
  KeyEvent key;
  USHORT flags;
  USHORT chr;
  USHORT vkey;
};

// Short for the flag expected in every row whose virtual key is not 0.
constexpr USHORT kV = KC_VIRTUALKEY;

KeyEvent plain(Key key) { return KeyEvent{key, 0, false, false, false}; }
KeyEvent shifted(Key key) { return KeyEvent{key, 0, true, false, false}; }
// There is no shift parameter, because a capital comes as its own character: the row for 'A'
// expects KC_CHAR without KC_SHIFT.
KeyEvent character(char32_t ch, bool ctrl = false, bool alt = false) {
  return KeyEvent{Key::Char, ch, false, ctrl, alt};
}

// The function keys and their virtual keys (checked like the rows below, without modifiers).
const std::pair<Key, USHORT> kFunctionKeys[] = {
    {Key::F1, 20}, {Key::F2, 21}, {Key::F3, 22}, {Key::F4, 23},  {Key::F5, 24},  {Key::F6, 25},
    {Key::F7, 26}, {Key::F8, 27}, {Key::F9, 28}, {Key::F10, 29}, {Key::F11, 30}, {Key::F12, 31}};

// The None row expects zeros throughout, since the translation has no entry for that key. BackTab
// expects KC_SHIFT even though its event has no shift set, because the flag belongs to the key
// itself.
const KeyCase kCases[] = {
    {"None", plain(Key::None), 0, 0, 0},
    {"Enter", plain(Key::Enter), KC_CHAR | kV, '\r', VK_NEWLINE},
    {"Tab", plain(Key::Tab), KC_CHAR | kV, '\t', VK_TAB},
    {"BackTab", plain(Key::BackTab), KC_CHAR | kV | KC_SHIFT, '\t', VK_BACKTAB},
    {"Esc", plain(Key::Esc), KC_CHAR | kV, 0x1B, VK_ESC},
    {"Backspace", plain(Key::Backspace), KC_CHAR | kV, 0x08, VK_BACKSPACE},
    {"Up", plain(Key::Up), kV, 0, VK_UP},
    {"Down", plain(Key::Down), kV, 0, VK_DOWN},
    {"Left", plain(Key::Left), kV, 0, VK_LEFT},
    {"Right", plain(Key::Right), kV, 0, VK_RIGHT},
    {"Home", plain(Key::Home), kV, 0, VK_HOME},
    {"End", plain(Key::End), kV, 0, VK_END},
    {"PageUp", plain(Key::PageUp), kV, 0, VK_PAGEUP},
    {"PageDown", plain(Key::PageDown), kV, 0, VK_PAGEDOWN},
    {"Insert", plain(Key::Insert), kV, 0, VK_INSERT},
    {"Delete", plain(Key::Delete), kV, 0, VK_DELETE},
    // Characters: the space is a virtual key too; beyond 16 bits a '?' stands in.
    {"a", character(U'a'), KC_CHAR, 'a', 0},
    {"A", character(U'A'), KC_CHAR, 'A', 0},
    {"space", character(U' '), KC_CHAR | kV, ' ', VK_SPACE},
    {"e-acute", character(U'é'), KC_CHAR, 0xE9, 0},
    {"beyond 16 bits", character(U'\U0001F600'), KC_CHAR, '?', 0},
    // The modifiers add their flags and change nothing else, but Shift+Tab is the back tab.
    {"Ctrl+W", character(U'w', true), KC_CHAR | KC_CTRL, 'w', 0},
    {"Alt+H", character(U'h', false, true), KC_CHAR | KC_ALT, 'h', 0},
    {"Ctrl+Alt+space", character(U' ', true, true), KC_CHAR | kV | KC_CTRL | KC_ALT, ' ', VK_SPACE},
    {"Shift+Tab", shifted(Key::Tab), KC_CHAR | kV | KC_SHIFT, '\t', VK_BACKTAB},
    {"Shift+BackTab", shifted(Key::BackTab), KC_CHAR | kV | KC_SHIFT, '\t', VK_BACKTAB},
    {"Shift+Up", shifted(Key::Up), kV | KC_SHIFT, 0, VK_UP},
    {"Ctrl+Left", KeyEvent{Key::Left, 0, false, true, false}, kV | KC_CTRL, 0, VK_LEFT},
    {"Alt+F4", KeyEvent{Key::F4, 0, false, false, true}, kV | KC_ALT, 0, 23},
    {"Shift+Ctrl+Alt+Enter", KeyEvent{Key::Enter, 0, true, true, true},
     KC_CHAR | kV | KC_SHIFT | KC_CTRL | KC_ALT, '\r', VK_NEWLINE},
};

std::vector<KeyCase> allCases() {
  std::vector<KeyCase> all(std::begin(kCases), std::end(kCases));
  // The expected virtual keys are plain numbers, so this does not repeat the VK_F1 + n sums of the
  // translation: F4 must give 23, which is also what the Alt+F4 row expects.
  for (const auto& [key, vkey] : kFunctionKeys)
    all.push_back({"function key", plain(key), kV, 0, vkey});
  return all;
}

TEST(KeyTable, EveryKeyGivesItsFlagsCharacterAndVirtualKey) {
  for (const KeyCase& c : allCases()) {
    MPARAM mp1 = nullptr, mp2 = nullptr;
    charParams(c.key, mp1, mp2);
    // The twelve function key rows share one name, so the key's number tells them apart in a
    // failure message; character rows share a number and differ by name.
    SCOPED_TRACE(std::string(c.name) + " (key " + std::to_string(static_cast<int>(c.key.key)) +
                 ")");
    // The first parameter packs the flags into its low 16 bits, then the repeat count and the scan
    // code in one byte each. The second holds the character in its low half and the virtual key in
    // its high half.
    EXPECT_EQ(SHORT1FROMMP(mp1), c.flags);
    EXPECT_EQ(CHAR3FROMMP(mp1), 1) << "repeat count";
    EXPECT_EQ(CHAR4FROMMP(mp1), 0) << "scan code";
    EXPECT_EQ(SHORT1FROMMP(mp2), c.chr);
    EXPECT_EQ(SHORT2FROMMP(mp2), c.vkey);
  }
}

// Guards the table against a key added to the enum without a row here.
TEST(KeyTable, TheCasesNameEveryKey) {
  std::set<Key> named;
  // The set keeps each key once, so the many rows for Key::Char count as a single entry.
  for (const KeyCase& c : allCases()) named.insert(c.key.key);
  // The walk relies on None being the first key and F12 the last; a key placed after F12 would not
  // be visited unless this bound moves with it. EXPECT lets the loop go on, so one run lists all
  // the keys without a case.
  for (int k = static_cast<int>(Key::None); k <= static_cast<int>(Key::F12); ++k) {
    EXPECT_TRUE(named.count(static_cast<Key>(k)) == 1) << "key " << k << " has no case";
  }
}

}  // namespace
}  // namespace volsum::pm
