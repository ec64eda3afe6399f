#pragma once
// A device in memory for tests: a fixed grid, input from a script of events, bytes and time
// passing on a clock of its own, and the last picture kept for reading.

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pm/window_system/device.h"

namespace volsum::pm {

/// The memory device.
class MemoryDevice : public Device, public CellScreen {
 public:
  MemoryDevice(int cols, int rows) : cols_(cols), rows_(rows) {}

  /// Queues one event.
  void push(InputEvent event);
  /// Queues the events that these terminal bytes make (a trailing ESC counts as the Esc key).
  void pushBytes(std::string_view bytes);
  /// Queues a step that runs when the script reaches it (the screen is current then).
  void then(std::function<void()> step);
  /// Queues ms milliseconds of its clock passing with no input: a wait with a shorter time ends
  /// with Kind::Timeout when that time has passed, the rest of it left for the next wait.
  void elapse(int ms);
  /// Changes the size now; a Resize event is queued.
  void resize(int cols, int rows);

  /// The last picture presented.
  const CellGrid& screen() const { return screen_; }
  /// The last picture as text.
  std::string text() const { return screen_.text(); }
  /// The text cursor of the last picture.
  std::optional<CellPos> cursor() const { return cursor_; }
  /// Bells rung so far (frequency, duration).
  const std::vector<std::pair<unsigned, unsigned>>& beeps() const { return beeps_; }
  /// Number of pictures presented.
  int presents() const { return presents_; }

  CellScreen* cellScreen() override { return this; }
  CellPos size() override { return CellPos{cols_, rows_}; }
  void present(const CellGrid& grid, std::optional<CellPos> cursor) override;
  InputEvent waitEvent(int timeoutMs) override;
  std::int64_t clockMs() override { return clock_; }
  void beep(unsigned frequency, unsigned duration) override;

 private:
  struct Step {
    InputEvent event;
    std::function<void()> action;
    int elapse = 0;  ///< not 0: this much time passes instead
  };
  int cols_, rows_;
  std::deque<Step> script_;
  CellGrid screen_;
  std::optional<CellPos> cursor_;
  std::vector<std::pair<unsigned, unsigned>> beeps_;
  int presents_ = 0;
  std::int64_t clock_ = 0;
};

}  // namespace volsum::pm
