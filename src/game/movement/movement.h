// SPDX-License-Identifier: MIT
// The hero's movement over the wrapping map, with its passability rules and corner
// sliding: used by the main loop, the battle and the action handlers.
#pragma once

#include <cstdint>

#include "game/game.h"

namespace isles {

// movement and passability
struct TilePos {
  uint16_t x = 0, y = 0;
};
TilePos playerTile(const Game& g);
bool tileBlocks(const Game& g, uint8_t tile);
void updateBlockedMask(Game& g, TilePos tile);
void stepWalkAnimation(Game& g);
void moveHorizontal(Game& g);  // the left or right step, with s = speed read once
void moveVertical(Game& g);
// The hero's share of every pass: walkStepDone := 0, the ship following the hero, the blocked
// mask, the horizontal part, the mask again, the vertical part.
void movePlayer(Game& g);

}  // namespace isles
