// SPDX-License-Identifier: MIT
// Whether the game can run on a state put back from outside (a save state's snapshot)
// without an index leaving its array: what the packer's checks and the game's own writes
// keep true of every game that ran. A damaged or made-up state could hold anything.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "game/game.h"

namespace isles {

// Why the game could not be in this state, in a few words, or nullopt. `mapBank` and
// `areaBuffer` are the game's writable copies as the state has them.
std::optional<std::string> unsoundGameState(const GameState& s, std::span<const uint8_t, MapBankCapacity> mapBank,
                                            std::span<const uint8_t, MapBankCapacity> areaBuffer,
                                            const DataBlocks& data);

}  // namespace isles
