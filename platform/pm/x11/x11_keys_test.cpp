/*
 * Feeds keyFromKeysym literal keysyms and modifiers and compares the events it returns. In the
 * first test the expected event is not written out but comes from parseInput, so a change in
 * either translation that the other does not follow shows up here. The other two tests cover what
 * such a comparison cannot: combinations with a fixed substitute event, and keys that must give no
 * event at all.
 */
#include "platform/pm/x11/x11_keys.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pm/window_system/input_parser.h"

namespace volsum::pm::x11 {
namespace {

// Each key against the bytes a terminal sends for it, read by the terminal's own parser:
// both devices must give the window system the same event.
struct Case {
  const char* name;
  unsigned long keysym;
  // Filled by position in the table: shift, ctrl, alt. {false, true, false} is therefore Ctrl
  // alone.
  KeyModifiers modifiers;
  // A std::string rather than a char pointer, because Ctrl+Space is a single NUL byte, which a C
  // string would take for its end.
  std::string terminalBytes;
};

TEST(X11Keys, GiveTheEventsTheTerminalGivesForTheSameKeys) {
  const Case cases[] = {
      {"letter", XK_a, {}, "a"},
      {"shifted letter", XK_A, {true, false, false}, "A"},
      {"digit", XK_7, {}, "7"},
      {"latin-1 letter", XK_eacute, {}, "\xc3\xa9"},
      {"unicode keysym", 0x1000439, {}, "\xd0\xb9"},
      {"space", XK_space, {}, " "},
      {"enter", XK_Return, {}, "\r"},
      {"keypad enter", XK_KP_Enter, {}, "\r"},
      {"tab", XK_Tab, {}, "\t"},
      {"shift tab as left tab", XK_ISO_Left_Tab, {true, false, false}, "\x1b[Z"},
      {"shift tab", XK_Tab, {true, false, false}, "\x1b[Z"},
      {"esc", XK_Escape, {}, "\x1b"},
      {"backspace", XK_BackSpace, {}, "\x7f"},
      {"arrows", XK_Up, {}, "\x1b[A"},
      {"keypad arrow", XK_KP_Left, {}, "\x1b[D"},
      {"ctrl arrow", XK_Down, {false, true, false}, "\x1b[1;5B"},
      {"page down", XK_Next, {}, "\x1b[6~"},
      {"home", XK_Home, {}, "\x1b[H"},
      {"delete", XK_Delete, {}, "\x1b[3~"},
      {"f1", XK_F1, {}, "\x1bOP"},
      {"f10", XK_F10, {}, "\x1b[21~"},
      {"alt f4", XK_F4, {false, false, true}, "\x1b[1;3S"},
      {"alt letter", XK_q, {false, false, true}, "\x1bq"},
      {"alt space", XK_space, {false, false, true}, "\x1b "},
      {"ctrl letter", XK_w, {false, true, false}, "\x17"},
      {"ctrl shifted letter", XK_W, {true, true, false}, "\x17"},
      {"ctrl space", XK_space, {false, true, false}, std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<InputEvent> expected = parseInput(c.terminalBytes);
    // Exactly one event has to come out before expected[0] is read. A failed ASSERT leaves the
    // whole test, so the cases after it do not run.
    ASSERT_EQ(expected.size(), 1u);
    const std::optional<InputEvent> got = keyFromKeysym(c.keysym, c.modifiers);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, expected[0]);
  }
}

TEST(X11Keys, GiveTheDesktopKeysTheTerminalCannotSendTheirStandIns) {
  EXPECT_EQ(keyFromKeysym(XK_Escape, {false, true, false}), charEvent(U'w', true));
  EXPECT_EQ(keyFromKeysym(XK_Escape, {true, false, false}), charEvent(U' ', false, true));
}

TEST(X11Keys, IgnoreKeysThatTypeNothing) {
  const unsigned long none[] = {XK_Shift_L,   XK_Control_R,  XK_Alt_L,
                                XK_Caps_Lock, XK_dead_acute, XK_VoidSymbol};
  for (unsigned long keysym : none) EXPECT_FALSE(keyFromKeysym(keysym, {}).has_value()) << keysym;
  // XK_1 without Ctrl would type '1'; only the Ctrl branch turns it away, since a digit is neither
  // a letter nor Space.
  EXPECT_FALSE(keyFromKeysym(XK_1, {false, true, false}).has_value());  // no control byte
}

}  // namespace
}  // namespace volsum::pm::x11
