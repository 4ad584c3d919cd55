// SPDX-License-Identifier: MIT
// Running the game to its end, the same for every host.
#pragma once

#include <cstdint>
#include <optional>

#include "game/game.h"

namespace isles {

struct PlayEnd {
  std::optional<uint8_t> exitCode;  // the program's, when it ended through DOS
  bool displayLost = false;         // the host could no longer show anything
};

// Runs mainLoop to its end. A closed window, or a display that is gone, ends the game as
// a confirmed quit does: text mode, the exit text, the vectors given back. A run stopped
// at its frame limit has no exit code.
PlayEnd playGame(Game& game);

}  // namespace isles
