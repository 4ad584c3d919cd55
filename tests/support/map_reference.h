// SPDX-License-Identifier: MIT
// A straightforward map renderer: every pixel from the wrap formula. The oracle drawMap is
// checked against, and the baseline of the renderer benchmarks.
#pragma once

#include "game/game.h"

namespace isles::test {

inline void drawMapReference(Game& g, Frame& out) {
  const GameState& s = g.s;
  const uint8_t* cells = g.at(s.currentMap) + 4;
  for (uint32_t y = 0; y < 192; ++y) {
    const uint32_t mapRow = (s.viewY + (s.fineY + y) / 16) % s.mapHeight;
    const uint32_t tileRow = (s.fineY + y) % 16;
    for (uint32_t x = 0; x < 320; ++x) {
      const uint32_t mapColumn = (s.viewX + (s.fineX + x) / 16) % s.mapWidth;
      const uint32_t tileColumn = (s.fineX + x) % 16;
      const uint8_t tile = cells[mapRow * s.mapWidth + mapColumn];
      out[y * 320 + x] = g.tileBank[tile * 256u + tileRow * 16 + tileColumn];
    }
  }
}

}  // namespace isles::test
