// SPDX-License-Identifier: MIT
#include "host/common/key_queue.h"

#include <algorithm>
#include <vector>

namespace isles {

// Sends the waiting events front to back and stops at a release whose press went out in this same
// call, leaving it and everything behind it queued.
void KeyQueue::deliver(const std::function<void(uint8_t byte)>& send) {
  std::vector<KeyCode> pressedNow;
  while (!waiting_.empty()) {
    const KeyEvent e = waiting_.front();
    if (e.released && std::find(pressedNow.begin(), pressedNow.end(), e.key) != pressedNow.end()) break;
    if (!e.released) pressedNow.push_back(e.key);
    for (const uint8_t b : keyBytes(e.key, e.released)) send(b);
    waiting_.pop_front();
  }
}

}  // namespace isles
