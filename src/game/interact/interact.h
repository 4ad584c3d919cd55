// SPDX-License-Identifier: MIT
// What happens at a place of the map: exits, blocks, locks and chests, people, the ship.
#pragma once

#include <cstdint>

#include "game/game.h"

namespace isles {

void checkExits(Game& g);
void pushBlock(Game& g);
void openLock(Game& g);
void showFoundItem(Game& g, uint8_t item);
void runConversation(Game& g);
void drawConversation(Game& g);
void composeShipTile(Game& g);
void useShip(Game& g);

// The two faced tiles: plain sums, not wrapped.
struct FacedTiles {
  uint16_t x0, y0, x1, y1;
};
FacedTiles facedTiles(const Game& g);

}  // namespace isles
