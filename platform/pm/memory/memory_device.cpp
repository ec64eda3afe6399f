/*
 * Plays a scripted input session against a cell grid kept in memory. Events, actions and pauses
 * share one queue, and waitEvent() takes steps off its front until it has something to return. The
 * clock moves only when a wait uses up part or all of a pause, so timing doesn't depend on real
 * time.
 */
#include "platform/pm/memory/memory_device.h"

#include "platform/pm/window_system/input_parser.h"

namespace volsum::pm {

void MemoryDevice::push(InputEvent event) { script_.push_back(Step{event, {}}); }

void MemoryDevice::pushBytes(std::string_view bytes) {
  for (const InputEvent& e : parseInput(bytes)) push(e);
}

void MemoryDevice::then(std::function<void()> step) {
  script_.push_back(Step{InputEvent{}, std::move(step)});
}

void MemoryDevice::elapse(int ms) {
  if (ms > 0) script_.push_back(Step{InputEvent{}, {}, ms});
}

void MemoryDevice::resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  InputEvent e;
  e.kind = InputEvent::Kind::Resize;
  // Put at the front, so the next wait reports the new size before the steps already queued.
  script_.push_front(Step{e, {}});
}

void MemoryDevice::present(const CellGrid& grid, std::optional<CellPos> cursor) {
  screen_ = grid;
  cursor_ = cursor;
  ++presents_;
}

InputEvent MemoryDevice::waitEvent(int timeoutMs) {
  while (!script_.empty()) {
    if (Step& front = script_.front(); front.elapse > 0) {
      if (timeoutMs < 0 || front.elapse < timeoutMs) {
        // The whole pause passes within the wait.
        clock_ += front.elapse;
        timeoutMs = timeoutMs < 0 ? timeoutMs : timeoutMs - front.elapse;
        script_.pop_front();
        continue;
      }
      clock_ += timeoutMs;
      // A pause of 100 met by a timeout of 30 leaves 70 for the next wait.
      front.elapse -= timeoutMs;
      if (front.elapse == 0) script_.pop_front();
      InputEvent timeout;
      timeout.kind = InputEvent::Kind::Timeout;
      return timeout;
    }
    // Taken off the queue before it runs, so an action can queue more steps itself.
    Step step = std::move(script_.front());
    script_.pop_front();
    if (step.action) {
      step.action();
      // Drawn again before the next step looks at the screen.
      InputEvent redraw;
      redraw.kind = InputEvent::Kind::Redraw;
      return redraw;
    }
    return step.event;
  }
  InputEvent end;
  end.kind = InputEvent::Kind::End;
  return end;
}

void MemoryDevice::beep(unsigned frequency, unsigned duration) {
  beeps_.emplace_back(frequency, duration);
}

}  // namespace volsum::pm
