// SPDX-License-Identifier: MIT
#include "game/game.h"

#include <algorithm>

#include "game/shell/shell.h"

namespace isles {

Game::Game(Pc& pc_, const DataBlocks& data_) : pc(pc_), data(data_), tileBank(data_.tileBank) {
  std::copy_n(data.mapBank.begin(), std::min(data.mapBank.size(), mapBank.size()), mapBank.begin());
  // The handlers are code the vector table can point at; they are bound once, here.
  keyboardRoutine = pc.registerRoutine([this] { keyboardHandler(*this); });
  timerRoutine = pc.registerRoutine([this] { timerHandler(*this); });
}

}  // namespace isles
