// SPDX-License-Identifier: MIT
// Making an area current: the map record loader and the block-built areas.
#pragma once

#include "game/game.h"

namespace isles {

void loadArea(Game& g, BankRef record);
void composeCharacterTiles(Game& g);
// Builds the record at `record` of the MapBank into the areaBuffer; returns the built
// record's reference.
BankRef buildBlockArea(Game& g, BankRef record);
// Whether buildBlockArea takes the record: a record that would read or write outside a
// bank, or names a building block or override tile that is not there, is not built.
bool blockAreaFits(const Game& g, BankRef record);

}  // namespace isles
