// SPDX-License-Identifier: MIT
// Pushable blocks: which block, when it moves, the slide, the wrap seam, and what lasts.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/interact/interact.h"
#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// The fixture's block tile is filled with its own number, which lets blockCorner find it by pixel
// value.
constexpr uint8_t BlockTile = 96;
constexpr uint8_t HouseFloor = 8, HouseWall = 125, DungeonFloor = 10;

void enter(GameFixture& f, uint16_t area, uint16_t x, uint16_t y) {
  f.s().arrivalX = x;
  f.s().arrivalY = y;
  f.s().currentArea = area;
  const uint16_t offset = area == 0 ? f.data.worldMapOffset : f.data.areaTable[area];
  // Areas from FirstBlockArea on are built into the area buffer at each entry; the others are
  // loaded where they lie in the map bank, so changes to them last.
  if (area >= FirstBlockArea) {
    loadArea(*f.game, buildBlockArea(*f.game, {Bank::MapBank, offset}));
  } else {
    loadArea(*f.game, {Bank::MapBank, offset});
  }
}

using Picture = std::vector<uint8_t>;

// Runs pushBlock and returns every frame it presented.
std::vector<Picture> push(GameFixture& f) {
  std::vector<Picture> frames;
  // Copies the 320 by 200 screen at each retrace. The hook refers to the local frames, so it is
  // removed before push returns.
  f.host.onRetrace = [&](Pc& pc, uint64_t) {
    frames.emplace_back(pc.videoMemory().begin(), pc.videoMemory().begin() + 64000);
  };
  pushBlock(*f.game);
  f.host.onRetrace = nullptr;
  // No retrace means that pushBlock showed nothing; adding the current screen would make a refused
  // push look like a push of one frame.
  if (frames.empty()) return frames;
  // The first retrace still showed the frame before; the last frame is on screen now.
  frames.erase(frames.begin());
  frames.emplace_back(f.pc->videoMemory().begin(), f.pc->videoMemory().begin() + 64000);
  return frames;
}

struct Corner {
  int column = -1, row = -1, pixels = 0;
};
// Where the block's tile is drawn: the top-left of its pixels, and how many there are.
Corner blockCorner(const Picture& p) {
  Corner c;
  for (int i = 0; i < 64000; ++i) {
    if (p[i] != BlockTile) continue;
    // Pixels are scanned line by line, so the first hit gives the top row, while the left column
    // needs the minimum over all hits.
    if (c.pixels++ == 0) c.row = i / 320;
    c.column = c.column < 0 ? i % 320 : std::min(c.column, i % 320);
  }
  return c;
}

uint16_t recordWord(GameFixture& f, size_t block, size_t field) {
  // Reads x (field 0) or y (field 2) from the area's record, not from blockList: the record is
  // what a house is loaded from next time.
  return readWord(f.game->at(f.s().recordBlockList) + BlockRecordSize * block + field);
}

struct SlideCase {
  const char* name;
  Facing facing;
  uint16_t fineX, fineY;
  uint16_t blockX, blockY, newX, newY;
  int firstColumn, firstRow, lastColumn, lastRow;
};

TEST(PushBlock, SlidesOnePixelAFrameForSixteenFramesOntoTheNextTile) {
  // The player stands on (10, 6) with the view at (0, 0), so a block on column 9 starts at 9 * 16
  // = 144. The first frame shows it unmoved and the sixteenth 15 pixels on, at 129; the last pixel
  // comes with the tile written to the map. Two rows or columns are faced, the player's own and
  // the next one, even with fine offsets of 0.
  const SlideCase cases[] = {
      {"left, the player's row", Facing::Left, 0, 0, 9, 6, 8, 6, 144, 96, 129, 96},
      {"left, fineY 8", Facing::Left, 0, 8, 9, 6, 8, 6, 144, 88, 129, 88},
      {"left, the row below, fineY 8", Facing::Left, 0, 8, 9, 7, 8, 7, 144, 104, 129, 104},
      {"right, the row below", Facing::Right, 0, 0, 11, 7, 12, 7, 176, 112, 191, 112},
      {"down, the player's column", Facing::Down, 0, 0, 10, 7, 10, 8, 160, 112, 160, 127},
      {"down, the column right, fineX 5", Facing::Down, 5, 0, 11, 7, 11, 8, 171, 112, 171, 127},
      {"up, the player's column", Facing::Up, 0, 0, 10, 5, 10, 4, 160, 80, 160, 65},
      {"up, the column right, fineX 3", Facing::Up, 3, 0, 11, 5, 11, 4, 173, 80, 173, 65},
  };
  for (const SlideCase& c : cases) {
    FixtureWorld w;
    w.houses[0].blocks = {{c.blockX, c.blockY, BlockTile, 0}};
    // Unlike the floor, so the test can tell the tile uncovered by the push from the one newly
    // covered.
    w.houses[0].at(c.blockX, c.blockY) = 19;
    GameFixture f(w);
    enter(f, 1, 10, 6);
    f.s().facing = c.facing;
    f.s().fineX = c.fineX;
    f.s().fineY = c.fineY;
    const std::vector<Picture> frames = push(f);
    ASSERT_EQ(frames.size(), 16u) << c.name;
    const Corner first = blockCorner(frames.front()), last = blockCorner(frames.back());
    EXPECT_EQ(first.pixels, 256) << c.name;
    EXPECT_EQ(first.column, c.firstColumn) << c.name;
    EXPECT_EQ(first.row, c.firstRow) << c.name;
    EXPECT_EQ(last.pixels, 256) << c.name;
    EXPECT_EQ(last.column, c.lastColumn) << c.name;
    EXPECT_EQ(last.row, c.lastRow) << c.name;
    // One pixel a frame.
    const Corner second = blockCorner(frames[1]);
    EXPECT_EQ(std::abs(second.column - first.column) + std::abs(second.row - first.row), 1) << c.name;

    const GameState& s = f.s();
    EXPECT_EQ(s.blockList[0].x, c.newX) << c.name;
    EXPECT_EQ(s.blockList[0].y, c.newY) << c.name;
    EXPECT_EQ(s.blockList[0].underTile, HouseFloor) << c.name;
    EXPECT_EQ(f.game->map(c.blockX, c.blockY), 19) << c.name;
    EXPECT_EQ(f.game->map(c.newX, c.newY), BlockTile) << c.name;
    // The list and the record both have to move, or the block would be back on its old tile after
    // the next loading.
    EXPECT_EQ(recordWord(f, 0, 0), c.newX) << c.name;
    EXPECT_EQ(recordWord(f, 0, 2), c.newY) << c.name;
    EXPECT_EQ(f.game->at(s.recordBlockList)[4], BlockTile) << c.name;
  }
}

struct RefusedCase {
  const char* name;
  std::vector<BlockRecord> blocks;
  std::vector<CharacterRecord> characters;
};

TEST(PushBlock, AnArrowPressedDuringTheSlideTurnsOnlyTheHero) {
  FixtureWorld w;
  w.houses[0].blocks = {{9, 6, BlockTile, 0}};
  GameFixture f(w);
  f.boot();
  enter(f, 1, 10, 6);
  f.s().facing = Facing::Left;
  // Arrives in the middle of the slide. A slide that read the facing at every frame would turn
  // upwards here, so the direction has to be fixed at the start.
  f.press(key::Up, 5, true);
  const std::vector<Picture> frames = push(f);
  ASSERT_EQ(frames.size(), 16u);
  for (size_t i = 0; i < frames.size(); ++i) {
    const Corner c = blockCorner(frames[i]);
    EXPECT_EQ(c.row, 96) << i;
    EXPECT_EQ(c.column, 144 - static_cast<int>(i)) << i;
  }
  EXPECT_EQ(f.s().facing, Facing::Up);
  EXPECT_EQ(f.s().blockList[0].x, 8);
  EXPECT_EQ(f.s().blockList[0].y, 6);
}

TEST(PushBlock, TheWayHomeTakenDuringTheSlideLeavesBothMapsSound) {
  FixtureWorld w;
  w.houses[0].blocks = {{9, 6, BlockTile, 0}};
  w.houses[0].at(9, 6) = 19;
  w.houses[0].at(8, 6) = 21;
  GameFixture f(w);
  f.boot();
  f.s().inventory[17] = 18;  // the home spell, the only item
  enter(f, 1, 10, 6);
  f.s().facing = Facing::Left;
  // Both keys fall within the slide's sixteen frames, so pushBlock goes on with another map and
  // another block list than it began with. Finishing the push by coordinates would then change the
  // world's (8, 6).
  f.tap(key::I, 2);
  f.press(key::Space, 8);
  push(f);
  ASSERT_EQ(f.s().currentArea, 0) << "the spell was used during the slide";
  EXPECT_EQ(f.game->map(8, 6), 0) << "nothing of the house's block lands in the world";
  EXPECT_EQ(f.s().blockCount, 0);
  enter(f, 1, 10, 6);
  EXPECT_EQ(f.s().blockList[0].x, 9) << "the push did not happen";
  EXPECT_EQ(f.game->map(9, 6), BlockTile);
  EXPECT_EQ(f.s().blockList[0].underTile, 19);
  EXPECT_EQ(f.game->map(8, 6), 21);
}

TEST(PushBlock, OntoASolidTileNothingMovesAndNothingIsShown) {
  // The player at (2, 6) faces left.
  const RefusedCase cases[] = {
      {"the wall", {{1, 6, BlockTile, 0}}, {}},
      {"a block in a row of two", {{1, 7, BlockTile, 0}, {0, 7, 97, 0}}, {}},
      {"a character", {{1, 7, BlockTile, 0}}, {{0, 7, 1, 2}}},
  };
  for (const RefusedCase& c : cases) {
    FixtureWorld w;
    w.houses[0].blocks = c.blocks;
    w.houses[0].characters = c.characters;
    // With the left wall open, (0, 7) is refused for the block or character on it, and row 6 alone
    // for the wall.
    for (uint16_t y = 1; y < 11; ++y) w.houses[0].at(0, y) = HouseFloor;  // open the left wall
    w.houses[0].at(0, 6) = HouseWall;
    GameFixture f(w);
    enter(f, 1, 2, 6);
    f.s().facing = Facing::Left;
    const GameState before = f.s();
    const std::vector<uint8_t> map(f.game->mapBank.begin(), f.game->mapBank.end());
    EXPECT_TRUE(push(f).empty()) << c.name;
    EXPECT_EQ(f.s().blockList[0].x, before.blockList[0].x) << c.name;
    EXPECT_TRUE(std::equal(map.begin(), map.end(), f.game->mapBank.begin())) << c.name;
  }
}

TEST(PushBlock, OnlyTheFirstFacedBlockIsTried) {
  // Facing left from (10, 6): (9, 7) cannot move, (9, 6) could.
  for (const bool stuckFirst : {true, false}) {
    FixtureWorld w;
    const BlockRecord stuck{9, 7, BlockTile, 0}, free{9, 6, 97, 0};
    // Both blocks are faced, so their order in the list decides. A stuck block found first ends
    // the search, although the second could move.
    w.houses[0].blocks = stuckFirst ? std::vector<BlockRecord>{stuck, free} : std::vector<BlockRecord>{free, stuck};
    w.houses[0].at(8, 7) = HouseWall;
    GameFixture f(w);
    enter(f, 1, 10, 6);
    f.s().facing = Facing::Left;
    const size_t frames = push(f).size();
    if (stuckFirst) {
      EXPECT_EQ(frames, 0u);
      EXPECT_EQ(f.s().blockList[1].x, 9);
      EXPECT_EQ(f.game->map(9, 6), 97);
      EXPECT_EQ(f.game->map(8, 6), HouseFloor);
    } else {
      EXPECT_EQ(frames, 16u);
      EXPECT_EQ(f.game->map(8, 6), 97);
      EXPECT_EQ(f.game->map(9, 7), BlockTile);
    }
  }
}

TEST(PushBlock, AcrossTheMapsEdgeItLandsOnTheOtherSide) {
  const struct {
    const char* name;
    Facing facing;
    uint16_t viewX, viewY, blockX, blockY, newX, newY;
  } cases[] = {
      {"left off column 0", Facing::Left, 221, 106, 0, 112, 229, 112},
      {"right off the last column", Facing::Right, 218, 106, 229, 112, 0, 112},
      {"up off row 0", Facing::Up, 101, 145, 111, 0, 111, 149},
      {"down off the last row", Facing::Down, 101, 142, 111, 149, 111, 0},
  };
  // The world is 230 by 150 tiles, and the player stands at the view plus (10, 6), wrapped: view
  // column 221 gives 231 - 230 = 1, next to the block on column 0. Its target, column -1, becomes
  // 229.
  for (const auto& c : cases) {
    FixtureWorld w;
    w.world.blocks = {{c.blockX, c.blockY, BlockTile, 0}};
    GameFixture f(w);
    enter(f, 0, 111, 112);
    f.s().viewX = c.viewX;
    f.s().viewY = c.viewY;
    f.s().facing = c.facing;
    EXPECT_EQ(push(f).size(), 16u) << c.name;
    EXPECT_EQ(f.s().blockList[0].x, c.newX) << c.name;
    EXPECT_EQ(f.s().blockList[0].y, c.newY) << c.name;
    EXPECT_EQ(f.game->map(c.newX, c.newY), BlockTile) << c.name;
    EXPECT_EQ(f.game->map(c.blockX, c.blockY), 0) << c.name;
    EXPECT_EQ(recordWord(f, 0, 0), c.newX) << c.name;
    EXPECT_EQ(recordWord(f, 0, 2), c.newY) << c.name;
  }
}

TEST(PushBlock, ABlockAcrossTheWrapSeamIsNotFaced) {
  FixtureWorld w;
  w.world.blocks = {{229, 112, BlockTile, 0}};
  GameFixture f(w);
  enter(f, 0, 111, 112);
  // 220 + 10 wraps to 0, so column 229 is the player's neighbour across the edge. A push's target
  // wraps, but the search for the faced block does not.
  f.s().viewX = 220;  // the player on column 0
  f.s().facing = Facing::Left;
  EXPECT_TRUE(push(f).empty());
  EXPECT_EQ(f.s().blockList[0].x, 229);
}

TEST(PushBlock, APushedBlockStaysInAHouseButNotInADungeon) {
  FixtureWorld w;
  w.houses[0].blocks = {{9, 6, BlockTile, 0}};
  w.houses[0].at(9, 6) = 19;
  w.dungeon31.blocks = {{5, 5, 97, 0}};
  GameFixture f(w);

  enter(f, 1, 10, 6);
  f.s().facing = Facing::Left;
  ASSERT_EQ(push(f).size(), 16u);
  // A round trip through the world. The house map and its record were changed in the map bank,
  // where the next loading finds them.
  enter(f, 0, 111, 112);
  enter(f, 1, 10, 6);
  EXPECT_EQ(f.s().blockList[0].x, 8);
  EXPECT_EQ(f.game->map(8, 6), BlockTile);
  EXPECT_EQ(f.game->map(9, 6), 19);
  EXPECT_EQ(f.s().blockList[0].underTile, HouseFloor);

  enter(f, 31, 6, 5);
  f.s().facing = Facing::Left;
  ASSERT_EQ(push(f).size(), 16u);
  ASSERT_EQ(f.game->map(4, 5), 97);
  // The same trip for the dungeon: its push was written to the area buffer, which is built anew
  // from an unchanged record.
  enter(f, 0, 111, 112);
  enter(f, 31, 6, 5);
  EXPECT_EQ(f.s().blockList[0].x, 5);
  EXPECT_EQ(f.game->map(5, 5), 97);
  EXPECT_EQ(f.game->map(4, 5), DungeonFloor);
}

TEST(PushBlock, TheDarknessCoversTheSlidingBlock) {
  FixtureWorld w;
  w.dungeon31.blocks = {{7, 6, BlockTile, 0}};
  GameFixture f(w);
  // The view starts at (16, 11), which is 6 - 10 and 5 - 6 wrapped, so the block on (7, 6) appears
  // at column 11, row 7, one down and one right of the hero.
  enter(f, 31, 6, 5);
  f.s().facing = Facing::Down;
  const std::vector<Picture> frames = push(f);
  ASSERT_EQ(frames.size(), 16u);
  // The first frame's block spans columns 176-191, rows 112-127; its far corner lies
  // outside the light around the hero.
  EXPECT_EQ(frames.front()[112 * 320 + 176], BlockTile);
  // The block's own pixels are 96, so a 0 shows that the darkness lies over the sliding block.
  EXPECT_EQ(frames.front()[127 * 320 + 191], 0);
}

}  // namespace
}  // namespace isles::test
