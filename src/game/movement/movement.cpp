// SPDX-License-Identifier: MIT
// The hero's movement over the wrapping map: passability, corner slides, walk animation.
#include "game/movement/movement.h"

namespace isles {

namespace {
// Moves the hero by scrolling the view under him: viewX and viewY name a map cell, fineX and fineY
// the pixels past it. Each pass collects the blocked neighbours of his tile into blockedMask,
// takes the horizontal step, collects them again and takes the vertical one. A step tests the mask
// only when aligned on its own axis, and may slide him round a corner instead of moving him.
// Offsets reach only right and down from his tile, so no step needs an up-left bit.
enum : uint16_t {
  BitUp = 0x01,
  BitDown = 0x02,
  BitLeft = 0x04,
  BitRight = 0x08,
  BitDownRight = 0x10,
  BitUpRight = 0x20,
  BitDownLeft = 0x40,
};

// On a map of size 100, 99 goes to 0. The comparison is made in int, so the sum cannot overflow 16
// bits.
uint16_t wrapIncrement(uint16_t value, uint16_t size) {
  return value + 1 >= size ? 0 : static_cast<uint16_t>(value + 1);
}
uint16_t wrapDecrement(uint16_t value, uint16_t size) {
  return value == 0 ? static_cast<uint16_t>(size - 1) : static_cast<uint16_t>(value - 1);
}

// Going below 0 borrows a tile from the view: with step 2, fineX 0 becomes 14 and viewX goes one
// column left, wrapping at the edge.
void moveLeft(GameState& s, int step) {
  const int fine = s.fineX - step;
  if (fine < 0) {
    s.fineX = static_cast<uint16_t>(TileSize - step);
    s.viewX = wrapDecrement(s.viewX, s.mapWidth);
  } else {
    s.fineX = static_cast<uint16_t>(fine);
  }
}
void moveRight(GameState& s, int step) {
  const int fine = s.fineX + step;
  if (fine >= TileSize) {
    // Set to 0 rather than to the remainder, so that the hero stops exactly on the tile, where the
    // next step tests the mask: 15 + 2 gives 0, not 1.
    s.fineX = 0;
    s.viewX = wrapIncrement(s.viewX, s.mapWidth);
  } else {
    s.fineX = static_cast<uint16_t>(fine);
  }
}
void moveUp(GameState& s, int step) {
  const int fine = s.fineY - step;
  if (fine < 0) {
    s.fineY = static_cast<uint16_t>(TileSize - step);
    s.viewY = wrapDecrement(s.viewY, s.mapHeight);
  } else {
    s.fineY = static_cast<uint16_t>(fine);
  }
}
void moveDown(GameState& s, int step) {
  const int fine = s.fineY + step;
  if (fine >= TileSize) {
    s.fineY = 0;
    s.viewY = wrapIncrement(s.viewY, s.mapHeight);
  } else {
    s.fineY = static_cast<uint16_t>(fine);
  }
}

// The left and right steps differ only in direction, neighbour bits and facing; the
// slides go up and down along the row with the same thresholds.
void horizontalStep(Game& g, bool left, int step) {
  GameState& s = g.s;
  stepWalkAnimation(g);
  const uint16_t side = left ? BitLeft : BitRight;
  const uint16_t corner = left ? BitDownLeft : BitDownRight;
  const Facing keyFacing = left ? Facing::Left : Facing::Right;
  auto move = [&] { left ? moveLeft(s, step) : moveRight(s, step); };
  // Already between two columns: the way was tested when the step left the aligned position, so it
  // goes on without the mask.
  if (s.fineX != 0) {
    move();
    return;
  }
  if (!(s.blockedMask & side)) {
    // With fineY above 0 the hero also covers part of the row below, so the corner tile must be
    // free too.
    if (s.fineY == 0 || !(s.blockedMask & corner)) {
      move();
    } else if (s.fineY >= 12) {
      // too far into the blocked row to slide back
    } else {
      // The row beside is open but the one below it is not, so he slides up until aligned. With
      // step 2, fineY 5 goes to 3, 1 and then 0, where he faces the key's way again.
      s.facing = Facing::Up;
      const int fine = s.fineY - step;
      if (fine < 0) {
        s.fineY = 0;
        s.facing = keyFacing;
      } else {
        s.fineY = static_cast<uint16_t>(fine);
      }
    }
  } else {
    // The tile beside is blocked, so the only way on is a free corner, and only from fineY 4 up.
    // With step 2, fineY 13 goes to 15, then to 0 one row further down.
    if (s.fineY == 0 || (s.blockedMask & corner) || s.fineY <= 3) return;
    s.facing = Facing::Down;
    const int fine = s.fineY + step;
    if (fine >= TileSize) {
      s.fineY = 0;
      s.facing = keyFacing;
      s.viewY = wrapIncrement(s.viewY, s.mapHeight);
    } else {
      s.fineY = static_cast<uint16_t>(fine);
    }
  }
}

// Mirrors horizontalStep with the axes exchanged, but its limits differ by one: it slides left for
// fineX 1 to 12 and right from 3, against 1 to 11 and from 4 there.
void verticalStep(Game& g, bool up, int step) {
  GameState& s = g.s;
  stepWalkAnimation(g);
  const uint16_t side = up ? BitUp : BitDown;
  const uint16_t corner = up ? BitUpRight : BitDownRight;
  const Facing keyFacing = up ? Facing::Up : Facing::Down;
  auto move = [&] { up ? moveUp(s, step) : moveDown(s, step); };
  if (s.fineY != 0) {
    move();
    return;
  }
  if (!(s.blockedMask & side)) {
    if (s.fineX == 0 || !(s.blockedMask & corner)) {
      move();
    } else if (s.fineX > 12) {
      // too far into the blocked column to slide back
    } else {
      s.facing = Facing::Left;
      const int fine = s.fineX - step;
      if (fine < 0) {
        s.fineX = 0;
        s.facing = keyFacing;
      } else {
        s.fineX = static_cast<uint16_t>(fine);
      }
    }
  } else {
    if (s.fineX == 0 || (s.blockedMask & corner) || s.fineX <= 2) return;
    s.facing = Facing::Right;
    const int fine = s.fineX + step;
    if (fine >= TileSize) {
      s.fineX = 0;
      s.facing = keyFacing;
      s.viewX = wrapIncrement(s.viewX, s.mapWidth);
    } else {
      s.fineX = static_cast<uint16_t>(fine);
    }
  }
}
}  // namespace

// The hero is drawn 10 columns and 6 rows into the view. One subtraction is enough while the view
// lies inside the map: with width 100, viewX 95 gives 105, so column 5.
TilePos playerTile(const Game& g) {
  const GameState& s = g.s;
  uint16_t x = static_cast<uint16_t>(s.viewX + 10);
  uint16_t y = static_cast<uint16_t>(s.viewY + 6);
  if (x >= s.mapWidth) x = static_cast<uint16_t>(x - s.mapWidth);
  if (y >= s.mapHeight) y = static_cast<uint16_t>(y - s.mapHeight);
  return {x, y};
}

bool tileBlocks(const Game& g, uint8_t tile) { return g.s.onShip == 1 ? tile != WaterTile : tile >= FirstSolidTile; }

void updateBlockedMask(Game& g, TilePos tile) {
  const uint16_t w = g.s.mapWidth, h = g.s.mapHeight;
  const uint16_t left = wrapDecrement(tile.x, w), right = wrapIncrement(tile.x, w);
  const uint16_t up = wrapDecrement(tile.y, h), down = wrapIncrement(tile.y, h);
  const struct {
    uint16_t x, y, bit;
  } neighbours[] = {
      {tile.x, up, BitUp},         {tile.x, down, BitDown}, {left, tile.y, BitLeft},   {right, tile.y, BitRight},
      {right, down, BitDownRight}, {right, up, BitUpRight}, {left, down, BitDownLeft},
  };
  uint16_t mask = 0;
  for (const auto& n : neighbours) {
    if (tileBlocks(g, g.map(n.x, n.y))) mask = static_cast<uint16_t>(mask | n.bit);
  }
  g.s.blockedMask = mask;
}

void stepWalkAnimation(Game& g) {
  GameState& s = g.s;
  // Both axes call this in a diagonal pass; the flag lets the animation advance once. movePlayer
  // clears it.
  if (s.walkStepDone == 1) return;
  s.walkStepDone = 1;
  if (s.keyUp == 1 || s.keyDown == 1 || s.keyLeft == 1 || s.keyRight == 1) s.standing = 0;
  ++s.walkCounter;
  if (s.walkCounter >= 22) s.walkCounter = 0;
  // 65536 leaves 2 when divided by 7, so this tests 2 * speed + walkCounter: the phase flips at
  // counts 5, 12 and 19 for speed 1, and at 3, 10 and 17 for speed 2.
  if ((static_cast<uint32_t>(s.speed) * 65536u + s.walkCounter) % 7u == 0) s.walkPhase ^= 1;
}

void moveHorizontal(Game& g) {
  const int step = g.s.speed;
  // Left wins when both keys are held.
  if (g.s.keyLeft == 1) {
    horizontalStep(g, true, step);
  } else if (g.s.keyRight == 1) {
    horizontalStep(g, false, step);
  }
}

void moveVertical(Game& g) {
  const int step = g.s.speed;
  if (g.s.keyUp == 1) {
    verticalStep(g, true, step);
  } else if (g.s.keyDown == 1) {
    verticalStep(g, false, step);
  }
}

void movePlayer(Game& g) {
  g.s.walkStepDone = 0;
  // The ship travels with the hero.
  if (g.s.onShip == 1) {
    const TilePos p = playerTile(g);
    g.s.shipX = p.x;
    g.s.shipY = p.y;
  }
  updateBlockedMask(g, playerTile(g));
  moveHorizontal(g);
  // The horizontal part may have moved the view to another cell, so the first mask can be out of
  // date.
  updateBlockedMask(g, playerTile(g));
  moveVertical(g);
}

}  // namespace isles
