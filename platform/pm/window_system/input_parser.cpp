/*
 * A small state machine turns bytes into events. `feed` picks its branch by `state_`; a byte
 * outside a sequence goes to `ground`, while a CSI sequence gathers in `params_` until its final
 * letter sends it to `finishCsi`. The state lives in the parser between calls, so a sequence may
 * arrive split at any point. Events are appended to the caller's vector in the order their last
 * bytes come, and what is already in it stays. Bytes that form no known key or mouse report give
 * no event. `flush` has to follow a pause, or a lone ESC stays pending.
 */
#include "platform/pm/window_system/input_parser.h"

#include <cstdlib>
#include <optional>

namespace volsum::pm {
namespace {

// The most parameter bytes a CSI sequence may hold; one more drops it, so `params_` cannot grow
// without end.
constexpr std::size_t kMaxSequence = 32;

// An empty field counts as 0 and the result has at least one value, so callers may read `p[0]`
// unchecked: "" gives {0}, "1;5" gives {1, 5}. Characters other than digits and semicolons are
// skipped.
std::vector<int> splitParams(const std::string& text) {
  std::vector<int> values;
  int current = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Digits stop counting once the value reaches 100000, which keeps it at 999999 or less and
      // clear of int overflow.
      if (current < 100000) current = current * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      values.push_back(any ? current : 0);
      current = 0;
      any = false;
    }
  }
  values.push_back(any ? current : 0);
  return values;
}

// Applies an xterm modifier parameter (1 + shift 1, alt 2, ctrl 4).
void applyModifier(InputEvent& e, int modifier) {
  // 0 (no parameter) and 1 both mean no modifier. For 5 the bits are 4, which is Ctrl alone.
  if (modifier < 2) return;
  int bits = modifier - 1;
  e.key.shift = (bits & 1) != 0;
  e.key.alt = (bits & 2) != 0;
  e.key.ctrl = (bits & 4) != 0;
}

// Counts on F1 to F12 being consecutive in Key; `n` must be 1 to 12, as nothing checks it here.
Key functionKey(int n) { return static_cast<Key>(static_cast<int>(Key::F1) + n - 1); }

// The keys a final letter names alike in SS3 (ESC O x) and CSI (ESC [ ... x) sequences.
std::optional<Key> letterKey(unsigned char c) {
  switch (c) {
    case 'A':
      return Key::Up;
    case 'B':
      return Key::Down;
    case 'C':
      return Key::Right;
    case 'D':
      return Key::Left;
    case 'H':
      return Key::Home;
    case 'F':
      return Key::End;
    case 'P':
      return Key::F1;
    case 'Q':
      return Key::F2;
    case 'R':
      return Key::F3;
    case 'S':
      return Key::F4;
    default:
      return std::nullopt;
  }
}

}  // namespace

void InputParser::emit(InputEvent event, bool alt, std::vector<InputEvent>& out) {
  if (alt && event.kind == InputEvent::Kind::Key) event.key.alt = true;
  out.push_back(event);
}

void InputParser::ground(unsigned char byte, bool alt, std::vector<InputEvent>& out) {
  if (byte == 0x0D || byte == 0x0A) {
    emit(keyEvent(Key::Enter), alt, out);
  } else if (byte == 0x09) {
    emit(keyEvent(Key::Tab), alt, out);
  } else if (byte == 0x7F || byte == 0x08) {
    emit(keyEvent(Key::Backspace), alt, out);
  } else if (byte == 0x00) {
    // Terminals send a zero byte for Ctrl+Space.
    emit(charEvent(U' ', true), alt, out);
  } else if (byte < 0x1B) {
    emit(charEvent(static_cast<char32_t>('a' + byte - 1), true), alt, out);
  } else if (byte < 0x20) {
    // Ctrl with \ ] ^ _: not used by the window system.
  } else if (byte < 0x7F) {
    emit(charEvent(byte), alt, out);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    // The number of continuation bytes still to come. Leads 0xC0 and 0xC1 are kept out above
    // because they could only start overlong forms.
    utf8Length_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    utf8Left_ = utf8Length_;
    utf8_ = byte & (byte >= 0xF0 ? 0x07u : byte >= 0xE0 ? 0x0Fu : 0x1Fu);
    // The character is emitted only after its last byte, so the Alt prefix has to be remembered
    // until then.
    alt_ = alt;
    state_ = State::Utf8;
  }
  // Other bytes (stray continuation bytes, C1) are not keys and are dropped.
}

// Where a byte is handed back to `feed`, the state is set to Ground first; the nested call
// therefore reads it as a fresh byte and goes no deeper.
void InputParser::feed(unsigned char byte, std::vector<InputEvent>& out) {
  switch (state_) {
    case State::Ground:
      if (byte == 0x1B) {
        state_ = State::Escape;
      } else {
        ground(byte, false, out);
      }
      return;
    case State::Escape:
      if (byte == '[') {
        state_ = State::Csi;
        params_.clear();
        alt_ = false;
      } else if (byte == 'O') {
        state_ = State::Ss3;
        params_.clear();
      } else if (byte == 0x1B) {
        emit(keyEvent(Key::Esc), false, out);  // the first ESC was a key; the second waits
      } else {
        state_ = State::Ground;
        ground(byte, true, out);
      }
      return;
    case State::Csi:
      if (byte >= 0x20 && byte <= 0x3F) {
        if (params_.size() >= kMaxSequence) {
          state_ = State::Ground;  // runaway sequence: drop it
        } else {
          params_.push_back(static_cast<char>(byte));
        }
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        finishCsi(byte, out);
      } else {
        state_ = State::Ground;  // a control byte cuts the sequence; it counts on its own
        feed(byte, out);
      }
      return;
    case State::Ss3:
      // An SS3 sequence is one byte long, so the state ends here whatever that byte is. Control
      // bytes are read again on their own; other unknown bytes are dropped.
      state_ = State::Ground;
      if (const auto key = letterKey(byte)) {
        out.push_back(keyEvent(*key));
      } else if (byte == 'M') {
        out.push_back(keyEvent(Key::Enter));
      } else if (byte < 0x20 || byte == 0x7F) {
        feed(byte, out);
      }
      return;
    case State::Utf8:
      if ((byte & 0xC0) != 0x80) {
        state_ = State::Ground;  // broken character: drop it, read the byte afresh
        feed(byte, out);
        return;
      }
      // Each continuation byte adds six bits: for C3 A9, 0x03 becomes 0xC0 | 0x29 = 0xE9.
      utf8_ = (utf8_ << 6) | (byte & 0x3Fu);
      if (--utf8Left_ == 0) {
        state_ = State::Ground;
        // The smallest value for each count of continuation bytes; a lower one is an overlong
        // form. E0 80 AF gives 0x2F, below 0x800, and is dropped, as are surrogates.
        constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (utf8_ >= kMinimum[utf8Length_] && utf8_ <= 0x10FFFF &&
            !(utf8_ >= 0xD800 && utf8_ < 0xE000)) {
          emit(charEvent(utf8_), alt_, out);
        }
        alt_ = false;
      }
      return;
  }
}

void InputParser::finishCsi(unsigned char final, std::vector<InputEvent>& out) {
  if (!params_.empty() && params_[0] == '<') {
    if (final != 'M' && final != 'm') return;
    std::vector<int> p = splitParams(params_.substr(1));
    if (p.size() < 3) return;
    int code = p[0];
    if ((code & 32) != 0) return;  // motion reports are not used
    int button;
    // Bit 64 marks the wheel, so 64 is button 4 and 65 is button 5. Otherwise the low two bits
    // count from 0: code 2 is button 3, and 3 names no button.
    if ((code & 64) != 0) {
      button = (code & 1) != 0 ? 5 : 4;
    } else {
      button = (code & 3) + 1;
      if (button > 3) return;
    }
    // Reports count cells from 1 and events from 0; a missing coordinate reads as 0 and would turn
    // negative below.
    if (p[1] < 1 || p[2] < 1) return;
    out.push_back(mouseEvent(p[1] - 1, p[2] - 1, button, final == 'M'));
    return;
  }
  if (!params_.empty() && (params_[0] < '0' || params_[0] > ';')) return;  // private: ignore
  std::vector<int> p = splitParams(params_);
  int modifier = p.size() >= 2 ? p[1] : 0;
  InputEvent e;
  switch (final) {
    case 'Z':
      e = keyEvent(Key::BackTab);
      break;
    case '~':
      switch (p[0]) {
        case 1:
        case 7:
          e = keyEvent(Key::Home);
          break;
        case 2:
          e = keyEvent(Key::Insert);
          break;
        case 3:
          e = keyEvent(Key::Delete);
          break;
        case 4:
        case 8:
          e = keyEvent(Key::End);
          break;
        case 5:
          e = keyEvent(Key::PageUp);
          break;
        case 6:
          e = keyEvent(Key::PageDown);
          break;
        case 11:
          e = keyEvent(functionKey(1));
          break;
        case 12:
          e = keyEvent(functionKey(2));
          break;
        case 13:
          e = keyEvent(functionKey(3));
          break;
        case 14:
          e = keyEvent(functionKey(4));
          break;
        case 15:
          e = keyEvent(functionKey(5));
          break;
        case 17:
          e = keyEvent(functionKey(6));
          break;
        case 18:
          e = keyEvent(functionKey(7));
          break;
        case 19:
          e = keyEvent(functionKey(8));
          break;
        case 20:
          e = keyEvent(functionKey(9));
          break;
        case 21:
          e = keyEvent(functionKey(10));
          break;
        case 23:
          e = keyEvent(functionKey(11));
          break;
        case 24:
          e = keyEvent(functionKey(12));
          break;
        default:
          return;
      }
      break;
    default: {
      const auto key = letterKey(final);
      if (!key) return;
      e = keyEvent(*key);
      break;
    }
  }
  // This comes after the switch because each case assigns the whole event and would wipe modifiers
  // set earlier.
  applyModifier(e, modifier);
  out.push_back(e);
}

void InputParser::flush(std::vector<InputEvent>& out) {
  // Only a lone ESC yields a key. Leftover `params_` need no clearing, since the next sequence
  // clears them when it starts.
  if (state_ == State::Escape) out.push_back(keyEvent(Key::Esc));
  state_ = State::Ground;
  alt_ = false;
}

std::vector<InputEvent> parseInput(std::string_view bytes) {
  InputParser parser;
  std::vector<InputEvent> out;
  for (char c : bytes) parser.feed(static_cast<unsigned char>(c), out);
  parser.flush(out);
  return out;
}

}  // namespace volsum::pm
