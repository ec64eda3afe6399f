// The terminal input parser of the window-system stand-in over arbitrary bytes, fed one at a
// time with pauses where the input says.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/pm/window_system/input_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  volsum::pm::InputParser parser;
  std::vector<volsum::pm::InputEvent> events;
  for (std::size_t i = 0; i < size; ++i) {
    // 0xFF followed by 0xFF is a pause in the input (a flush); otherwise bytes as they come.
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xFF) {
      parser.flush(events);
      ++i;
      continue;
    }
    parser.feed(data[i], events);
  }
  parser.flush(events);
  if (parser.pending()) std::abort();
  for (const auto& e : events) {
    if (e.kind == volsum::pm::InputEvent::Kind::Mouse && (e.mouse.col < 0 || e.mouse.row < 0)) {
      std::abort();
    }
  }
  return 0;
}
