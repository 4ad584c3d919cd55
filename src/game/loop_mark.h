// SPDX-License-Identifier: MIT
// The loops of the program that wait on the player, marked where each pass begins. A
// watcher (Game::loopWatch) is told as one is entered, at the top of every pass and as it
// is left; the game itself never looks at any of it. A pass's top is a place the program
// can be brought back to: whatever is live there is in the Game and the PC, not in the
// loop's own locals.
#pragma once

#include <cstdint>

#include "game/game.h"

namespace isles {

enum class Loop : uint8_t { NameEntry, Main, Battle, Inventory, Conversation, Question, Message, Pause, TooDark };
inline constexpr uint8_t LoopCount = 9;

class LoopWatch {
 public:
  virtual void entered(Loop loop) = 0;
  virtual void passBegins(Loop loop) = 0;
  // Also while the run is unwound from inside the loop.
  virtual void left(Loop loop) noexcept = 0;

 protected:
  ~LoopWatch() = default;
};

// Marks one loop for as long as it lives: entered when made, left when gone.
class LoopMark {
 public:
  LoopMark(Game& g, Loop loop) : watch_(g.loopWatch), loop_(loop) {
    if (watch_ != nullptr) watch_->entered(loop_);
  }
  ~LoopMark() {
    if (watch_ != nullptr) watch_->left(loop_);
  }
  LoopMark(const LoopMark&) = delete;
  LoopMark& operator=(const LoopMark&) = delete;

  void passBegins() const {
    if (watch_ != nullptr) watch_->passBegins(loop_);
  }

 private:
  LoopWatch* const watch_;
  const Loop loop_;
};

}  // namespace isles
