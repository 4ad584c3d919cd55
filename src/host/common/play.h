// SPDX-License-Identifier: MIT
// Running the game to its end, the same for every host.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "game/game.h"
#include "host/common/state_keeper.h"

namespace isles {

struct PlayEnd {
  std::optional<uint8_t> exitCode;  // the program's, when it ended through DOS
  bool displayLost = false;         // the host could no longer show anything
};

// Runs mainLoop to its end. A closed window, or a display that is gone, ends the game as
// a confirmed quit does: text mode, the exit text, the vectors given back. A run stopped
// at its frame limit has no exit code.
//
// With a keeper (bound to this game, its replay begun for a run that starts from a state),
// a host may have the run go on from another state: the program is unwound, the keeper
// replays that state and the program runs on from it. Should that replay diverge, the run
// goes back to the state it was in, and `diverged` is told why; a run that started from a
// state that diverges has nothing to go back to, and StateDiverged leaves playGame.
PlayEnd playGame(Game& game, StateKeeper* keeper = nullptr, const std::function<void(std::string_view)>& diverged = {});

}  // namespace isles
