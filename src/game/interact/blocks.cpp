// SPDX-License-Identifier: MIT
// Pushable blocks: the push test, the slide one tile over 16 frames, and the new place
// kept in the area's record.
#include "game/interact/interact.h"
#include "game/inventory/inventory.h"
#include "game/movement/movement.h"
#include "game/render/render.h"

namespace isles {

namespace {
constexpr int SlideFrames = 16;

bool faces(const FacedTiles& f, uint16_t x, uint16_t y) { return (f.x0 == x && f.y0 == y) || (f.x1 == x && f.y1 == y); }

// The blockedMask bit of a push in the direction the player faces.
uint16_t pushBit(Facing facing) {
  switch (facing) {
    case Facing::Up: return 1;
    case Facing::Down: return 2;
    case Facing::Left: return 4;
    default: return 8;
  }
}

// A word at a 16-bit offset of a bank; its second byte wraps as the offset does.
void putWord(uint8_t* bank, uint16_t at, uint16_t value) {
  bank[at] = static_cast<uint8_t>(value & 0xFF);
  bank[static_cast<uint16_t>(at + 1)] = static_cast<uint8_t>(value >> 8);
}

// The whole tile, opaque, with its top-left corner at (column, row).
void drawTileAt(Game& g, uint8_t tile, int column, int row) {
  const uint8_t* pixels = g.tileBank.data() + static_cast<size_t>(tile) * TileSize * TileSize;
  for (int r = 0; r < TileSize; ++r) {
    for (int c = 0; c < TileSize; ++c) {
      const int at = (row + r) * ScreenWidth + column + c;
      if (at >= 0 && at < static_cast<int>(FrameSize)) g.backBuffer[static_cast<size_t>(at)] = pixels[r * TileSize + c];
    }
  }
}
}  // namespace

void pushBlock(Game& g) {
  GameState& s = g.s;
  if (s.blockCount == 0) return;
  const FacedTiles faced = facedTiles(g);
  size_t i = 0;
  while (i < s.blockCount && !faces(faced, s.blockList[i].x, s.blockList[i].y)) ++i;
  if (i == s.blockCount) return;
  BlockRecord& block = s.blockList[i];

  // Only this block is tried, even if it cannot move. The direction is taken once: an
  // arrow pressed during the slide turns the hero, not the block.
  const Facing direction = s.facing;
  updateBlockedMask(g, {block.x, block.y});
  if (s.blockedMask & pushBit(direction)) return;

  const TilePos player = playerTile(g);
  const bool onPlayerRow = block.y == player.y;
  const bool inPlayerColumn = block.x == player.x;
  const uint16_t oldX = block.x, oldY = block.y;
  const uint8_t oldUnder = block.underTile;
  const BankRef area = s.currentMap;
  g.map(oldX, oldY) = oldUnder;

  // The new place wraps around the map's edges, as the blocked test's neighbours do.
  const uint16_t w = s.mapWidth, h = s.mapHeight;
  uint16_t newX = oldX, newY = oldY;
  switch (direction) {
    case Facing::Up: newY = oldY == 0 ? static_cast<uint16_t>(h - 1) : static_cast<uint16_t>(oldY - 1); break;
    case Facing::Down: newY = oldY + 1 >= h ? 0 : static_cast<uint16_t>(oldY + 1); break;
    case Facing::Left: newX = oldX == 0 ? static_cast<uint16_t>(w - 1) : static_cast<uint16_t>(oldX - 1); break;
    default: newX = oldX + 1 >= w ? 0 : static_cast<uint16_t>(oldX + 1); break;
  }

  // The player stands aligned along the push axis, so the first frame shows the block on
  // its old place and the last one pixel short of the new one.
  const uint8_t tile = block.tile;
  const int rowAcross = (onPlayerRow ? 96 : 112) - s.fineY;
  const int columnAcross = (inPlayerColumn ? 160 : 176) - s.fineX;
  for (int k = SlideFrames; k >= 1; --k) {
    int column = 0, row = 0;
    switch (direction) {
      case Facing::Up:
        column = columnAcross;
        row = 64 + k;
        break;
      case Facing::Down:
        column = columnAcross;
        row = 128 - k;
        break;
      case Facing::Left:
        column = 128 + k;
        row = rowAcross;
        break;
      default:
        column = 192 - k;
        row = rowAcross;
        break;
    }
    // The view's steps with the sliding block before the darkness, which blacks out all
    // but its window: there only that window of the map is drawn.
    const bool dark = g.isDark();
    if (dark) {
      drawMapWithin(g, LitWindow);
    } else {
      clearBelowMap(g.backBuffer);
      drawMap(g);
    }
    drawPlayer(g);
    drawTileAt(g, tile, column, row);
    if (dark) drawDarkness(g);
    if (s.inventoryOpen == 1) runInventory(g);
    drawHearts(g);
    presentFrame(g);
  }

  // The block's list entry moves only now: the way home, used from the inventory screen
  // during the slide, loads another area (or this one again from its record), and the
  // area being left must then get back the tile under the block's old place, not have
  // the new place overwritten. After such a load the push has not happened.
  if (s.currentMap != area || g.map(oldX, oldY) != oldUnder) return;
  block.x = newX;
  block.y = newY;
  block.underTile = g.map(newX, newY);
  g.map(newX, newY) = tile;
  // Into the record, so that the new place lasts when the area is entered again.
  uint8_t* bank = g.bank(s.recordBlockList.bank);
  const uint16_t entry = static_cast<uint16_t>(s.recordBlockList.offset + BlockRecordSize * i);
  putWord(bank, entry, block.x);
  putWord(bank, static_cast<uint16_t>(entry + 2), block.y);
}

}  // namespace isles
