// SPDX-License-Identifier: MIT
// Battle mode: the arena, the monsters set up from the sequences, and the battle loop.
#include "game/battle/battle.h"

#include <algorithm>

#include "game/inventory/inventory.h"
#include "game/loop_mark.h"
#include "game/movement/movement.h"
#include "game/render/render.h"
#include "game/world/world.h"

namespace isles {

namespace {
constexpr size_t TileBytes = 256;
constexpr uint16_t FadeSteps = 63;
constexpr uint16_t ArenaViewX = 15, ArenaViewY = 7;
constexpr int SpriteSize = TileSize;
constexpr uint8_t MonsterColour = 4;

// A region of SequenceTables read through a cursor that never resets: once past the end
// it goes back to `restart`, so after the first round only the tail repeats.
struct Sequence {
  uint16_t start;
  uint16_t end;  // cursor value that wraps
  uint16_t restart;
  uint16_t step;
};
constexpr Sequence Counts{576, 40, 19, 1};
constexpr Sequence Kinds{1376, 20, 0, 1};
constexpr Sequence WorldPlaces{1776, 20, 0, 2};
constexpr Sequence DungeonPlaces{1796, 20, 0, 2};
constexpr Sequence ParamBs{1816, 40, 19, 1};
constexpr Sequence ParamAs{1856, 60, 39, 1};
constexpr Sequence ParamCs{1916, 20, 0, 1};

const uint8_t* at(const Game& g, const Sequence& q, uint16_t cursor) {
  return g.data.sequenceTables.data() + q.start + cursor;
}

void advance(const Sequence& q, uint16_t& cursor) {
  cursor = static_cast<uint16_t>(cursor + q.step);
  if (cursor >= q.end) cursor = q.restart;
}

uint8_t take(const Game& g, const Sequence& q, uint16_t& cursor) {
  const uint8_t value = *at(g, q, cursor);
  advance(q, cursor);
  return value;
}

void setUpMonsters(Game& g, bool fromWorld) {
  GameState& s = g.s;
  // The stored counts never ask for more than 3; the list holds 5.
  s.monsterCount = std::min<uint8_t>(take(g, Counts, s.countCursor), MonsterCapacity);
  const Sequence& places = fromWorld ? WorldPlaces : DungeonPlaces;
  for (size_t i = 0; i < s.monsterCount; ++i) {
    MonsterRecord& m = s.monsterList[i];
    m.kind = take(g, Kinds, s.kindCursor);
    const uint8_t* const place = at(g, places, s.placeCursor);
    m.x = place[0];
    m.y = place[1];
    advance(places, s.placeCursor);
    m.offsetX = 0;
    m.offsetY = 0;
    const uint8_t paramB = take(g, ParamBs, s.paramBCursor);
    if (m.kind >= 1) {
      m.paramB = paramB;
      m.paramC = 0;
    } else {
      m.paramB = 1;
      m.paramC = take(g, ParamCs, s.paramCCursor);
    }
    m.paramA = take(g, ParamAs, s.paramACursor);
    m.frameBase = 0;
    m.frameOffset = 0;
  }
}

void drawMonster(Game& g, const MonsterRecord& m) {
  const GameState& s = g.s;
  if (m.x < s.viewX || m.x > s.viewX + 20 || m.y < s.viewY || m.y > s.viewY + 12) return;
  int left = SpriteSize * (m.x - s.viewX) - s.fineX;
  int top = SpriteSize * (m.y - s.viewY) - s.fineY;
  if (m.kind == 0) {
    left += static_cast<int16_t>(m.offsetX);
    top += static_cast<int16_t>(m.offsetY);
  }
  const size_t frames = g.data.monsterFrames.size() / TileBytes;
  const uint8_t* const sprite = g.data.monsterFrames.data() + (m.frameBase + m.frameOffset) % frames * TileBytes;
  // Clipped to the view pixel by pixel: this cuts a sprite in the view's first or last
  // column or row exactly at the screen's edge, and nothing lands outside the frame.
  for (int r = 0; r < SpriteSize; ++r) {
    const int row = top + r;
    if (row < 0 || row >= ViewHeight) continue;
    for (int c = 0; c < SpriteSize; ++c) {
      const int column = left + c;
      if (column < 0 || column >= ScreenWidth) continue;
      if (sprite[r * SpriteSize + c] != 0)
        g.backBuffer[static_cast<size_t>(row) * ScreenWidth + column] = MonsterColour;
    }
  }
}
}  // namespace

void startBattle(Game& g) {
  GameState& s = g.s;
  if (s.currentArea >= 1 && s.currentArea <= ArenaArea) return;
  showMessage(g, gameText("     YOU ARE ATTACKED BY MONSTERS$"));
  const bool fromWorld = s.currentArea == 0;
  const uint8_t floor = fromWorld ? WorldFloorTile : DungeonFloorTile;
  std::copy_n(g.tileBank.data() + floor * TileBytes, TileBytes, g.tileBank.data() + ArenaFloorTile * TileBytes);
  setUpMonsters(g, fromWorld);

  s.lastScancode = 0;
  fadeOut(g, FadeSteps);
  loadArea(g, {Bank::MapBank, fromWorld ? g.data.worldArenaOffset : g.data.dungeonArenaOffset});
  s.viewX = ArenaViewX;
  s.viewY = ArenaViewY;
  s.currentArea = ArenaArea;
  clearBelowMap(g.backBuffer);
  drawMap(g);
  drawPlayer(g);
  drawHearts(g);
  presentFrame(g);
  fadeIn(g, FadeSteps);
  resetWorkPalette(g);
  s.battleMode = 1;

  const LoopMark mark(g, Loop::Battle);
  do {
    mark.passBegins();
    movePlayer(g);
    clearBelowMap(g.backBuffer);
    drawMap(g);
    drawPlayer(g);
    drawMonsters(g);
    if (s.inventoryOpen == 1) runInventory(g);
    drawHearts(g);
    presentFrame(g);
  } while (s.quitRequested != 1);
}

void drawMonsters(Game& g) {
  for (size_t i = 0; i < std::min<size_t>(g.s.monsterCount, MonsterCapacity); ++i) drawMonster(g, g.s.monsterList[i]);
}

}  // namespace isles
