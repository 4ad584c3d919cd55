// SPDX-License-Identifier: MIT
// The frames that run a screen inside them: above the drawing, since they run the
// inventory nested in place while it is open.
#pragma once

#include <cstdint>

#include "game/game.h"

namespace isles {

// The ordinary frame of a pass: map, hero, darkness, the inventory while it is open,
// hearts, presented.
void composeFrame(Game& g);
// Returns 255 for yes (Z released), 0 for no (N released).
uint8_t askYesNo(Game& g, const uint8_t* question);

}  // namespace isles
