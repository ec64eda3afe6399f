/*
 * These tests feed byte strings to the parser and compare the complete list of events, so an extra
 * event fails as surely as a missing one. A table covers single keys, sequences and malformed
 * input; the separate tests cover what a table row cannot show: the state between bytes, overlong
 * sequences and a sweep over all byte values.
 */
#include "platform/pm/window_system/input_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace volsum::pm {
namespace {

// Each call starts a new parser, so no state leaks from one case into the next. The flush stands
// for the pause after the last byte, without which a final ESC would give no event.
std::vector<InputEvent> parse(const std::string& bytes, bool flush = true) {
  InputParser parser;
  std::vector<InputEvent> out;
  for (char c : bytes) parser.feed(static_cast<unsigned char>(c), out);
  if (flush) parser.flush(out);
  return out;
}

// An empty `events` list means the bytes must produce nothing at all.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<InputEvent> events;
};

TEST(InputParser, TurnsTerminalBytesIntoEvents) {
  const Case cases[] = {
      {"letter", "a", {charEvent(U'a')}},
      {"enter cr and lf", "\r\n", {keyEvent(Key::Enter), keyEvent(Key::Enter)}},
      {"tab", "\t", {keyEvent(Key::Tab)}},
      {"backspace", "\x7f", {keyEvent(Key::Backspace)}},
      {"ctrl w", "\x17", {charEvent(U'w', true)}},
      {"lone esc after a pause", "\x1b", {keyEvent(Key::Esc)}},
      {"alt letter", "\x1bq", {charEvent(U'q', false, true)}},
      {"alt space", "\x1b ", {charEvent(U' ', false, true)}},
      {"two escapes", "\x1b\x1b", {keyEvent(Key::Esc), keyEvent(Key::Esc)}},
      {"arrows",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {keyEvent(Key::Up), keyEvent(Key::Down), keyEvent(Key::Right), keyEvent(Key::Left)}},
      {"ss3 arrows and f1", "\x1bOA\x1bOP", {keyEvent(Key::Up), keyEvent(Key::F1)}},
      {"shift tab", "\x1b[Z", {keyEvent(Key::BackTab)}},
      {"ctrl right", "\x1b[1;5C", {keyEvent(Key::Right, false, true)}},
      {"shift up", "\x1b[1;2A", {keyEvent(Key::Up, true)}},
      {"alt f4", "\x1b[1;3S", {keyEvent(Key::F4, false, false, true)}},
      {"alt f7", "\x1b[18;3~", {keyEvent(Key::F7, false, false, true)}},
      {"f10 f12", "\x1b[21~\x1b[24~", {keyEvent(Key::F10), keyEvent(Key::F12)}},
      {"page keys", "\x1b[5~\x1b[6~", {keyEvent(Key::PageUp), keyEvent(Key::PageDown)}},
      {"home end",
       "\x1b[H\x1b[F\x1b[1~\x1b[4~",
       {keyEvent(Key::Home), keyEvent(Key::End), keyEvent(Key::Home), keyEvent(Key::End)}},
      {"utf-8 character", "\xc3\xa9", {charEvent(U'é')}},
      {"alt utf-8", "\x1b\xc3\xa9", {charEvent(U'é', false, true)}},
      {"sgr mouse press and release",
       "\x1b[<0;10;5M\x1b[<0;10;5m",
       {mouseEvent(9, 4, 1, true), mouseEvent(9, 4, 1, false)}},
      {"wheel", "\x1b[<64;1;1M\x1b[<65;1;1M", {mouseEvent(0, 0, 4), mouseEvent(0, 0, 5)}},
      {"motion ignored", "\x1b[<32;3;3M", {}},
      {"unknown csi dropped", "\x1b[99x", {}},
      {"private csi dropped", "\x1b[?25hZ", {charEvent(U'Z')}},
      {"broken utf-8 dropped", "\xc3(", {charEvent(U'(')}},
      {"stray continuation dropped", "\x80z", {charEvent(U'z')}},
      {"overlong encoding dropped", "\xe0\x80\xafz", {charEvent(U'z')}},
      {"control byte cuts a sequence", "\x1b[1\rx", {keyEvent(Key::Enter), charEvent(U'x')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.bytes), c.events) << c.name;
  }
}

TEST(InputParser, KeepsAnEscapeUntilThePause) {
  InputParser parser;
  std::vector<InputEvent> out;
  parser.feed(0x1b, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(parser.pending());
  parser.feed('[', out);
  parser.feed('B', out);
  // Only Down may be there: the ESC that was held back has become part of the sequence and must
  // not show up as an Esc key too.
  EXPECT_EQ(out, std::vector<InputEvent>{keyEvent(Key::Down)});
  EXPECT_FALSE(parser.pending());
}

TEST(InputParser, SurvivesRunawaySequences) {
  std::string bytes = "\x1b[";
  // Far over the 32 parameter bytes kept. The 33rd digit drops the sequence, and the other 167
  // digits and the 'A' then come out as plain characters. The test therefore checks only the last
  // event, which shows that the parser is reading normally again.
  bytes += std::string(200, '1');
  bytes += "Ak";
  std::vector<InputEvent> events = parse(bytes);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), charEvent(U'k'));
}

TEST(InputParser, NeverEmitsControlCharactersAsText) {
  std::string all;
  // The counter is an int because an unsigned char would wrap to 0 and never reach 256.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (const InputEvent& e : parse(all + all)) {
    if (e.kind == InputEvent::Kind::Key && e.key.key == Key::Char) {
      EXPECT_TRUE(e.key.ch >= 0x20 || e.key.ctrl) << static_cast<unsigned>(e.key.ch);
      // 0x7F needs its own check, as it lies above 0x20 and would pass the one before; it has to
      // arrive as Backspace.
      EXPECT_NE(e.key.ch, 0x7Fu);
    }
  }
}

}  // namespace
}  // namespace volsum::pm
