// SPDX-License-Identifier: MIT
// The ship: its tile, boarding it and mooring it at a pier.
#include <algorithm>

#include "game/interact/interact.h"
#include "game/movement/movement.h"
#include "game/render/render.h"

namespace isles {

namespace {
// Builds the picture of the moored ship and switches the hero between walking and sailing. The
// mode is kept in onShip: boarding turns the ship's map cell into water, and mooring beside a pier
// puts the ship tile and its coordinates back at the hero's cell. Both need the engine and the
// world map.
constexpr size_t TileBytes = 256;
constexpr uint8_t Transparent = 255;
}  // namespace

void composeShipTile(Game& g) {
  uint8_t* const ship = g.tileBank.data() + ShipTile * TileBytes;
  std::copy_n(g.tileBank.data() + WaterTile * TileBytes, TileBytes, ship);
  const uint8_t* const sprite = g.data.shipSprite.data();
  for (size_t p = 0; p < TileBytes; ++p) {
    if (sprite[p] != Transparent) ship[p] = sprite[p];
  }
  // The ship belongs to the world map whichever area is current.
  uint8_t* const world = g.mapBank.data() + g.data.worldMapOffset;
  const uint16_t width = readWord(world);
  // The cells follow a 4-byte header that starts with the width: with width 100, a ship at (3, 2)
  // is byte 4 + 200 + 3 = 207.
  world[4 + static_cast<size_t>(g.s.shipY) * width + g.s.shipX] = ShipTile;
}

void useShip(Game& g) {
  GameState& s = g.s;
  if (s.currentArea != 0) return;
  if (!g.owns(EngineItem)) {
    showMessage(g, gameText("     YOU NEED THE TAVOSHIP ENGINE$"));
    return;
  }
  const TilePos p = playerTile(g);
  if (s.onShip == 0) {
    if (p.x != s.shipX || p.y != s.shipY) return;
    s.onShip = 1;
    // On the ship only water can be crossed, so the cell left behind must become water.
    g.map(p.x, p.y) = WaterTile;
    s.boardedX = p.x;
    s.boardedY = p.y;
  } else if (s.onShip == 1) {
    // The neighbours wrap: on a map 100 wide, column 0 has column 99 on its left.
    const uint16_t left = p.x == 0 ? static_cast<uint16_t>(s.mapWidth - 1) : static_cast<uint16_t>(p.x - 1);
    const uint16_t right = p.x + 1 >= s.mapWidth ? 0 : static_cast<uint16_t>(p.x + 1);
    const bool pierLeft = s.facing == Facing::Left && g.map(left, p.y) == PierTile;
    const bool pierRight = s.facing == Facing::Right && g.map(right, p.y) == PierTile;
    if (!pierLeft && !pierRight) return;
    s.onShip = 0;
    g.map(p.x, p.y) = ShipTile;
    s.shipX = p.x;
    s.shipY = p.y;
  }
}

}  // namespace isles
