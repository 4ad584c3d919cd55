// SPDX-License-Identifier: MIT
// The inventory screen and the effects of items and spells.
#pragma once

#include "game/game.h"

namespace isles {

void runInventory(Game& g);
void drawInventory(Game& g);
void useSelectedItem(Game& g);

}  // namespace isles
