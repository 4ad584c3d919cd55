// SPDX-License-Identifier: MIT
// Making an area current: lists, block and character tiles, the view, and what lasts.
#include <gtest/gtest.h>

#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// Area 0 is the world, whose map has its own offset; other areas are looked up in the area table.
// The arrival tile and the area number are set first because loadArea takes neither as an
// argument.
void enter(GameFixture& f, uint16_t area, uint16_t x, uint16_t y) {
  f.s().arrivalX = x;
  f.s().arrivalY = y;
  f.s().currentArea = area;
  loadArea(*f.game, {Bank::MapBank, area == 0 ? f.data.worldMapOffset : f.data.areaTable[area]});
}

TEST(LoadArea, ViewFromTheArrivalTile) {
  const struct {
    uint16_t x, y, viewX, viewY;
  } cases[] = {{3, 5, 13, 11}, {10, 6, 0, 0}, {19, 11, 9, 5}, {0, 0, 10, 6}};
  // The view puts the arrival tile at column 10, row 6 and wraps at the map's edges: for (3, 5) in
  // the 20 by 12 house, 3 - 10 + 20 = 13 and 5 - 6 + 12 = 11.
  for (const auto& c : cases) {
    GameFixture f;
    enter(f, 1, c.x, c.y);
    EXPECT_EQ(f.s().viewX, c.viewX) << c.x;
    EXPECT_EQ(f.s().viewY, c.viewY) << c.y;
    EXPECT_EQ(f.s().mapWidth, 20);
    EXPECT_EQ(f.s().mapHeight, 12);
  }
  GameFixture f;
  enter(f, 0, 111, 112);
  EXPECT_EQ(f.s().viewX, 101);
  EXPECT_EQ(f.s().viewY, 106);
}

TEST(LoadArea, TakesOverTheListsAndPlacesObjects) {
  FixtureWorld w;
  FixtureMap& h = w.houses[0];
  h.exits = {{1, 10, 111, 113, 0}, {18, 10, 5, 5, 2}};
  h.blocks = {{4, 4, 96, 0}, {6, 4, 97, 0}};
  // Tile 19 differs from the house's floor 8, so the two under tiles saved below can't be mixed
  // up.
  h.at(4, 4) = 19;
  h.locks = {{10, 1, 26, 3, 21}};
  h.characters = {{8, 8, 2, 7}, {9, 8, 0, 1}};
  h.at(9, 8) = 24;
  GameFixture f(w);
  enter(f, 1, 10, 6);
  const GameState& s = f.s();
  ASSERT_EQ(s.exitCount, 2);
  EXPECT_EQ(s.exitList[1].area, 2);
  EXPECT_EQ(s.exitList[0].arrivalY, 113);
  ASSERT_EQ(s.blockCount, 2);
  EXPECT_EQ(s.blockList[0].underTile, 19);
  EXPECT_EQ(s.blockList[1].underTile, 8);
  EXPECT_EQ(f.game->map(4, 4), 96);
  EXPECT_EQ(f.game->map(6, 4), 97);
  ASSERT_EQ(s.lockCount, 1);
  EXPECT_EQ(s.lockList[0].rewardItem, 21);
  ASSERT_EQ(s.characterCount, 2);
  EXPECT_EQ(s.characterList[0].sprite, 8) << "the sprite byte now holds the tile under the character";
  EXPECT_EQ(s.characterList[1].sprite, 24);
  EXPECT_EQ(s.characterList[0].textIndex, 7);
  EXPECT_EQ(f.game->map(8, 8), 220);
  EXPECT_EQ(f.game->map(9, 8), 221);
  // Character tile 221: tile 24 under sprite 0 (whose top-left pixel is transparent).
  EXPECT_EQ(f.game->tileBank[221 * 256 + 0], 24);
  // Pixels of tile t start at t * 256, 16 to a row, so offset 17 is row 1, column 1. Sprite n
  // shows as CharacterValue + n, which tells sprite 0 in tile 221 from sprite 2 in tile 220.
  EXPECT_EQ(f.game->tileBank[221 * 256 + 1], CharacterValue + 0);
  EXPECT_EQ(f.game->tileBank[220 * 256 + 17], CharacterValue + 2);
  // The record's pointers: blocks and locks inside the record itself.
  const uint8_t* block0 = f.game->at(s.recordBlockList);
  EXPECT_EQ(readWord(block0), 4);
  EXPECT_EQ(block0[4], 96);
  const uint8_t* lock0 = f.game->at(s.recordLockList);
  EXPECT_EQ(readWord(lock0 + 2), 1);
  EXPECT_EQ(lock0[6], 21);
}

TEST(LoadArea, LeavingPutsBackWhatTheObjectsWrote) {
  FixtureWorld w;
  w.houses[0].blocks = {{4, 4, 96, 0}};
  w.houses[0].characters = {{8, 8, 2, 7}};
  w.world.characters = {{115, 112, 1, 0}};
  GameFixture f(w);
  enter(f, 0, 111, 112);
  EXPECT_EQ(f.game->map(115, 112), 220);
  enter(f, 1, 10, 6);
  // Written over character tile 220: the restore must not depend on finding that tile still in the
  // map.
  f.game->map(8, 8) = 30;
  // A tile changed under a character while current still gets the saved tile back.
  enter(f, 0, 111, 112);
  EXPECT_EQ(f.game->map(115, 112), 220) << "composed again";
  // The bank is read directly, as map() now reaches the world. The 4 skips the width and height
  // words; tile (x, y) follows at y * 20 + x.
  const uint8_t* house = f.game->mapBank.data() + f.data.areaTable[1] + 4;
  EXPECT_EQ(house[4 * 20 + 4], 8) << "block tile taken out of the house";
  EXPECT_EQ(house[8 * 20 + 8], 8) << "character tile taken out of the house";
  // The world's tiles 220.. now show the world's character again.
  EXPECT_EQ(f.game->tileBank[220 * 256 + 1], CharacterValue + 1);
}

TEST(LoadArea, ReenteringTheCurrentAreaLosesNothing) {
  FixtureWorld w;
  w.houses[0].blocks = {{4, 4, 96, 0}};
  w.houses[0].characters = {{8, 8, 2, 7}};
  GameFixture f(w);
  enter(f, 1, 10, 6);
  f.game->map(12, 5) = 151;  // say, a chest opened
  enter(f, 1, 3, 3);
  EXPECT_EQ(f.game->map(4, 4), 96);
  // Loading must put the floor back before it reads the map again; otherwise the block would save
  // its own tile 96 as what lies under it, and the character would save 220.
  EXPECT_EQ(f.s().blockList[0].underTile, 8);
  EXPECT_EQ(f.game->map(8, 8), 220);
  EXPECT_EQ(f.s().characterList[0].sprite, 8);
  EXPECT_EQ(f.game->map(12, 5), 151);
}

TEST(LoadArea, AnAreaWithoutCharactersLeavesTheCharacterTiles) {
  FixtureWorld w;
  w.houses[0].characters = {{8, 8, 2, 7}};
  GameFixture f(w);
  enter(f, 1, 10, 6);
  const std::vector<uint8_t> before(f.game->tileBank.begin() + 220 * 256, f.game->tileBank.end());
  enter(f, 2, 10, 6);
  EXPECT_EQ(f.s().characterCount, 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), f.game->tileBank.begin() + 220 * 256));
}

}  // namespace
}  // namespace isles::test
