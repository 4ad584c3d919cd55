// SPDX-License-Identifier: MIT
// Making a map record the current area.
#include <algorithm>

#include "game/world/world.h"

namespace isles {

namespace {
constexpr size_t TileBytes = 256;
constexpr uint8_t Transparent = 255;

// A count from a record; the packer keeps them at most 20, this keeps the lists safe.
uint8_t listCount(uint8_t stored) { return std::min<uint8_t>(stored, ListCapacity); }
}  // namespace

void loadArea(Game& g, BankRef record) {
  GameState& s = g.s;
  // Put back what the objects of the area being left wrote into its map. A built dungeon
  // is discarded anyway, and the new one may already stand in its buffer.
  if (s.currentMap.bank != Bank::AreaBuffer) {
    for (size_t i = 0; i < s.blockCount; ++i) g.map(s.blockList[i].x, s.blockList[i].y) = s.blockList[i].underTile;
    for (size_t i = 0; i < s.characterCount; ++i) {
      g.map(s.characterList[i].x, s.characterList[i].y) = s.characterList[i].sprite;
    }
  }

  s.currentMap = record;
  const uint8_t* base = g.at(record);
  s.mapWidth = readWord(base);
  s.mapHeight = readWord(base + 2);
  uint16_t at = static_cast<uint16_t>(record.offset + 4 + s.mapWidth * s.mapHeight);
  uint8_t* bank = g.bank(record.bank);

  s.exitCount = listCount(bank[at++]);
  for (size_t i = 0; i < s.exitCount; ++i, at = static_cast<uint16_t>(at + ExitRecordSize)) {
    const uint8_t* p = bank + at;
    s.exitList[i] = {readWord(p), readWord(p + 2), readWord(p + 4), readWord(p + 6), readWord(p + 8)};
  }

  s.blockCount = listCount(bank[at++]);
  s.recordBlockList = {record.bank, at};
  for (size_t i = 0; i < s.blockCount; ++i, at = static_cast<uint16_t>(at + BlockRecordSize)) {
    const uint8_t* p = bank + at;
    BlockRecord& b = s.blockList[i];
    b.x = readWord(p);
    b.y = readWord(p + 2);
    b.tile = p[4];
    b.underTile = g.map(b.x, b.y);
    g.map(b.x, b.y) = b.tile;
  }

  s.lockCount = listCount(bank[at++]);
  s.recordLockList = {record.bank, at};
  for (size_t i = 0; i < s.lockCount; ++i, at = static_cast<uint16_t>(at + LockRecordSize)) {
    const uint8_t* p = bank + at;
    s.lockList[i] = {readWord(p), readWord(p + 2), p[4], p[5], p[6]};
  }

  s.characterCount = listCount(bank[at++]);
  for (size_t i = 0; i < s.characterCount; ++i, at = static_cast<uint16_t>(at + CharacterRecordSize)) {
    const uint8_t* p = bank + at;
    s.characterList[i] = {readWord(p), readWord(p + 2), p[4], p[5]};
  }
  if (s.characterCount != 0) composeCharacterTiles(g);

  s.viewX =
      s.arrivalX >= 10 ? static_cast<uint16_t>(s.arrivalX - 10) : static_cast<uint16_t>(s.mapWidth - 10 + s.arrivalX);
  s.viewY =
      s.arrivalY >= 6 ? static_cast<uint16_t>(s.arrivalY - 6) : static_cast<uint16_t>(s.mapHeight - 6 + s.arrivalY);
}

void composeCharacterTiles(Game& g) {
  GameState& s = g.s;
  for (size_t i = 0; i < s.characterCount; ++i) {
    CharacterRecord& c = s.characterList[i];
    const uint8_t sprite = c.sprite;
    const uint8_t under = g.map(c.x, c.y);
    c.sprite = under;  // from here on the byte holds the tile under the character
    uint8_t* tile = g.tileBank.data() + (FirstCharacterTile + i) * TileBytes;
    std::copy_n(g.tileBank.data() + under * TileBytes, TileBytes, tile);
    const uint8_t* pixels = g.data.characterSprites.data() + (sprite % 10) * TileBytes;
    for (size_t p = 0; p < TileBytes; ++p) {
      if (pixels[p] != Transparent) tile[p] = pixels[p];
    }
    g.map(c.x, c.y) = static_cast<uint8_t>(FirstCharacterTile + i);
  }
}

}  // namespace isles
