// SPDX-License-Identifier: MIT
// The state of a run as one JSON object: every GameState field under its name, and the
// machine (frame, video mode, DAC, start address, console text, exit code).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "game/game.h"

namespace isles {

// Keys in the order above, for people reading the file.
nlohmann::ordered_json stateDump(const GameState& s, const Pc& pc);

// FNV-1a 64 over the GameState fields in their visiting order, each number as its
// little-endian bytes. Two runs in the same state give the same hash.
uint64_t stateHash(const GameState& s);

}  // namespace isles
