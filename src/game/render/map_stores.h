// SPDX-License-Identifier: MIT
// The innermost copy of the map view, the whole tiles of a band side by side, in each
// width of store this build has; which one drawMap uses is the processor's to say.
#pragma once

#include <cstdint>
#include <span>

#include "game/render/render.h"

namespace isles {

// The whole tiles of one band: the tiles of map cells[columns[0]] to cells[columns[count - 1]]
// side by side into the frame at `out` (rows ScreenWidth bytes apart), `rows` rows of each
// from `tileRows`, the first row to copy of tile 0 in the bank (tile t's is TileSize *
// TileSize * t bytes further). Two tiles a 32-byte store, an odd last one 16 bytes a row.
struct WholeTiles {
  const uint8_t* cells;
  const uint32_t* columns;
  const uint8_t* tileRows;
  unsigned count;
  unsigned rows;
};
void copyWholeTilesWide(uint8_t* out, const WholeTiles& band);

}  // namespace isles
