#pragma once
// The window system's queue of posted messages, and whether it has been told to quit.

#include <deque>

#include "platform/pm/templates/pm_constants.h"

namespace volsum::pm {

/// Posted messages, first in first out.
class MessageQueue {
 public:
  void push(const QMSG& msg) { queue_.push_back(msg); }
  /// Takes the oldest message; false when there is none.
  bool pop(QMSG& msg) {
    if (queue_.empty()) return false;
    msg = queue_.front();
    queue_.pop_front();
    return true;
  }
  /// Makes every later wait for a message answer WM_QUIT.
  void quit() { quit_ = true; }
  bool quitting() const { return quit_; }

 private:
  std::deque<QMSG> queue_;
  bool quit_ = false;
};

}  // namespace volsum::pm
