// SPDX-License-Identifier: MIT
// Key events from a person, waiting for the retraces that deliver them to the PC. A
// release whose press is delivered at the same retrace waits for the next one, so that
// even the shortest tap, pressed and let go of between two retraces, is seen by the game
// as a press and then a release.
#pragma once

#include <deque>
#include <functional>

#include "host/common/controller_map.h"

namespace isles {

class KeyQueue {
 public:
  void push(KeyEvent event) { waiting_.push_back(event); }
  bool empty() const { return waiting_.empty(); }
  // Hands the bytes of the events due at this retrace to `send`, in order.
  void deliver(const std::function<void(uint8_t byte)>& send);

 private:
  std::deque<KeyEvent> waiting_;
};

}  // namespace isles
