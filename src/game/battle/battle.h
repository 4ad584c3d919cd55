// SPDX-License-Identifier: MIT
// Battle mode: the arena, its monsters and the sequences they are drawn from.
#pragma once

#include "game/game.h"

namespace isles {

void startBattle(Game& g);
void drawMonsters(Game& g);

}  // namespace isles
