#pragma once
// Turns the bytes a terminal sends into key and mouse events, one byte at a time: UTF-8
// characters, control keys, Alt as an ESC prefix, CSI and SS3 sequences with modifiers, and
// SGR mouse reports. A lone ESC stays pending until the caller reports a pause (flush).

#include <string>
#include <string_view>
#include <vector>

#include "platform/pm/window_system/input_event.h"

namespace volsum::pm {

/// The byte-by-byte terminal input parser.
class InputParser {
 public:
  /// Feeds one byte; complete events are appended to `out`.
  void feed(unsigned char byte, std::vector<InputEvent>& out);
  /// No byte came for a while: a pending ESC becomes the Esc key, a cut sequence is dropped.
  void flush(std::vector<InputEvent>& out);
  /// Whether bytes are waiting for more (an ESC or an unfinished sequence or character).
  bool pending() const { return state_ != State::Ground; }

 private:
  enum class State { Ground, Escape, Csi, Ss3, Utf8 };
  void ground(unsigned char byte, bool alt, std::vector<InputEvent>& out);
  void finishCsi(unsigned char final, std::vector<InputEvent>& out);
  void emit(InputEvent event, bool alt, std::vector<InputEvent>& out);

  State state_ = State::Ground;
  bool alt_ = false;  ///< an ESC prefix came before the sequence or character being read
  std::string params_;
  char32_t utf8_ = 0;
  int utf8Left_ = 0;
  int utf8Length_ = 0;
};

/// The events of a whole byte string, with a pause after its last byte.
std::vector<InputEvent> parseInput(std::string_view bytes);

}  // namespace volsum::pm
