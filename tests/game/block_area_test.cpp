// SPDX-License-Identifier: MIT
// Block-built areas: the built map, its lists and overrides, the records refused, and a
// dungeon rebuilt unchanged at every entry.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/interact/interact.h"
#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// Fills the area buffer before a build, so a byte that still holds it was not written.
constexpr uint8_t Untouched = 0xAA;

BankRef record(const GameFixture& f, uint16_t area) { return {Bank::MapBank, f.data.areaTable[area]}; }

void enter(GameFixture& f, uint16_t area, uint16_t x, uint16_t y) {
  f.s().arrivalX = x;
  f.s().arrivalY = y;
  f.s().currentArea = area;
  // The builder writes a whole map into the area buffer, and loadArea then gets a reference to
  // that instead of the record in the map bank. The buffer is thus overwritten while the old area
  // is still the loaded one.
  if (area >= FirstBlockArea) {
    loadArea(*f.game, buildBlockArea(*f.game, record(f, area)));
  } else {
    loadArea(*f.game, {Bank::MapBank, area == 0 ? f.data.worldMapOffset : f.data.areaTable[area]});
  }
}

uint8_t builtTile(const GameFixture& f, uint16_t x, uint16_t y) {
  // Reads the buffer by its own width word, so it works after a build alone, before loadArea has
  // run.
  const uint16_t w = readWord(f.game->areaBuffer.data());
  return f.game->areaBuffer[4 + static_cast<size_t>(y) * w + x];
}

TEST(BuildBlockArea, OneBlockBuildsATwentyByTwelveMap) {
  FixtureWorld w;
  w.dungeon31.exits = {{3, 4, 111, 112, 0}};
  w.dungeon31.locks = {{7, 8, 42, 1, 3}};
  GameFixture f(w);
  f.game->areaBuffer.fill(Untouched);
  const BankRef built = buildBlockArea(*f.game, record(f, 31));
  EXPECT_EQ(built, (BankRef{Bank::AreaBuffer, 0}));
  const uint8_t* out = f.game->areaBuffer.data();
  EXPECT_EQ(readWord(out), 20);
  EXPECT_EQ(readWord(out + 2), 12);
  EXPECT_TRUE(std::equal(out + 4, out + 4 + 240, w.areaBlocks.begin() + 2 * 240)) << "building block 2";
  // The lists follow, count bytes included, exactly as stored; nothing after them.
  const std::vector<uint8_t> stored = w.dungeon31.encode();
  // The 7 bytes taken off are the ones not copied: 4 of header and the block number before the
  // lists, the spare byte and the last count after them.
  const size_t listsSize = stored.size() - 4 - 1 - 2;  // header, one block number, spare, count
  EXPECT_TRUE(std::equal(stored.begin() + 5, stored.begin() + 5 + static_cast<long>(listsSize), out + 4 + 240));
  EXPECT_EQ(out[4 + 240 + listsSize], Untouched);

  enter(f, 31, 10, 6);
  EXPECT_EQ(f.s().mapWidth, 20);
  EXPECT_EQ(f.s().mapHeight, 12);
  EXPECT_EQ(f.s().exitCount, 1);
  EXPECT_EQ(f.s().lockList[0].rewardItem, 3);
  EXPECT_EQ(f.s().currentMap.bank, Bank::AreaBuffer);
}

TEST(BuildBlockArea, BlocksLaidOutRowByRowAndOverridesInOrder) {
  FixtureWorld w;
  w.dungeon30.widthInBlocks = 2;
  w.dungeon30.heightInBlocks = 2;
  // Cell (1, 1) of the four 20 by 12 blocks lies at (1, 1), (21, 1), (1, 13) and (21, 13), so the
  // numbers 3, 0, 7, 19 must show there as 4, 1, 8, 20.
  w.dungeon30.blockNumbers = {3, 0, 7, 19};
  w.dungeon30.overrides = {{5, 5, 60}, {39, 23, 61}, {5, 5, 62}, {0, 12, 63}};
  GameFixture f(w);
  buildBlockArea(*f.game, record(f, 30));
  EXPECT_EQ(readWord(f.game->areaBuffer.data()), 40);
  EXPECT_EQ(readWord(f.game->areaBuffer.data() + 2), 24);
  // Building block b shows b + 1 in its cell (1, 1).
  EXPECT_EQ(builtTile(f, 1, 1), 4);
  EXPECT_EQ(builtTile(f, 21, 1), 1);
  EXPECT_EQ(builtTile(f, 1, 13), 8);
  EXPECT_EQ(builtTile(f, 21, 13), 20);
  EXPECT_EQ(builtTile(f, 20, 12), 160);
  EXPECT_EQ(builtTile(f, 5, 5), 62) << "the later override wins";
  EXPECT_EQ(builtTile(f, 39, 23), 61);
  EXPECT_EQ(builtTile(f, 0, 12), 63);
}

TEST(BuildBlockArea, TheMapBankRecordIsOnlyRead) {
  FixtureWorld w;
  w.dungeon30.overrides = {{5, 5, 60}};
  GameFixture f(w);
  const auto before = f.game->mapBank;
  buildBlockArea(*f.game, record(f, 30));
  // Later entries build from this record again, so a change here would last.
  EXPECT_EQ(f.game->mapBank, before);
}

TEST(BuildBlockArea, AnOverrideUnderABlockBecomesItsUnderTile) {
  FixtureWorld w;
  w.dungeon31.blocks = {{5, 5, 97, 0}};
  w.dungeon31.overrides = {{5, 5, 33}};
  GameFixture f(w);
  enter(f, 31, 6, 5);
  // Overrides belong to the build, which comes before loadArea puts blocks down, so the block
  // covers and saves the 33.
  EXPECT_EQ(f.s().blockList[0].underTile, 33);
  EXPECT_EQ(f.game->map(5, 5), 97);
}

struct RefusedCase {
  const char* name;
  FixtureBlockArea area;
};

FixtureBlockArea oneBlock() {
  FixtureBlockArea s;
  // One block makes a map of 20 by 12; each case that starts from it breaks one limit.
  s.blockNumbers = {0};
  return s;
}

TEST(BuildBlockArea, RecordsOutsideTheLimitsAreRefused) {
  std::vector<RefusedCase> cases;
  {
    FixtureBlockArea s = oneBlock();
    s.blockNumbers = {20};
    cases.push_back({"block number 20", s});
  }
  {
    FixtureBlockArea s = oneBlock();
    s.overrides = {{20, 0, 1}};
    cases.push_back({"override right of the map", s});
  }
  {
    FixtureBlockArea s = oneBlock();
    // The first override is fine and the second isn't, yet nothing may be written, so checking
    // can't wait until each one is applied.
    s.overrides = {{0, 0, 1}, {3, 12, 1}};
    cases.push_back({"override below the map", s});
  }
  {
    FixtureBlockArea s;
    s.widthInBlocks = 14;
    s.heightInBlocks = 23;  // 280 x 276 tiles: more than the buffer holds
    s.blockNumbers.assign(14 * 23, 0);
    cases.push_back({"too big for the buffer", s});
  }
  {
    FixtureBlockArea s;
    s.widthInBlocks = 0;
    s.blockNumbers = {};
    cases.push_back({"no blocks", s});
  }
  for (const RefusedCase& c : cases) {
    FixtureWorld w;
    w.dungeon31 = c.area;
    GameFixture f(w);
    f.game->areaBuffer.fill(Untouched);
    EXPECT_FALSE(blockAreaFits(*f.game, record(f, 31))) << c.name;
    // Building is tried even after the check said no, since buildBlockArea has to refuse by
    // itself.
    buildBlockArea(*f.game, record(f, 31));
    EXPECT_TRUE(std::all_of(f.game->areaBuffer.begin(), f.game->areaBuffer.end(), [](uint8_t b) {
      return b == Untouched;
    })) << c.name;
  }
  GameFixture f;
  // The fixture's own records must pass, or a check that refuses everything would satisfy the
  // cases above.
  EXPECT_TRUE(blockAreaFits(*f.game, record(f, 30)));
  EXPECT_TRUE(blockAreaFits(*f.game, record(f, 31)));
}

TEST(BuildBlockArea, ARecordRunningOffTheEndOfTheBankIsRefused) {
  GameFixture f;
  uint8_t* bank = f.game->mapBank.data();
  // 1 x 1 blocks at the bank's last bytes: the lists would lie past its end.
  for (const uint16_t at : {uint16_t(65531), uint16_t(65534)}) {
    writeWord(bank + at, 1);
    // At 65531 both size words fit and one byte is left, for the block number. At 65534 just the
    // width fits, and writing the height would run past the bank. The sum is an int, so it doesn't
    // wrap at 65536.
    if (at + 3 < 65536) writeWord(bank + at + 2, 1);
    f.game->areaBuffer.fill(Untouched);
    EXPECT_FALSE(blockAreaFits(*f.game, {Bank::MapBank, at})) << at;
    buildBlockArea(*f.game, {Bank::MapBank, at});
    EXPECT_EQ(f.game->areaBuffer[0], Untouched) << at;
  }
}

TEST(BlockBuiltAreas, EveryEntryRebuildsTheAreaUnchanged) {
  FixtureWorld w;
  w.dungeon31.locks = {{7, 5, 42, 0, 3}};
  w.dungeon31.overrides = {{7, 5, 150}};  // the chest
  w.dungeon31.blocks = {{5, 5, 97, 0}};
  GameFixture f(w);
  f.boot();
  enter(f, 31, 6, 5);
  f.s().facing = Facing::Right;
  f.byte(key::Space, 3);
  openLock(*f.game);
  ASSERT_EQ(f.game->map(7, 5), 42);
  ASSERT_EQ(f.s().inventory[2], 3);
  f.game->map(3, 3) = 99;  // anything else changed inside

  // Emptied so that the 3 found at the end has to come from the second opening.
  f.s().inventory[2] = 0;
  enter(f, 0, 111, 112);
  enter(f, 31, 6, 5);
  EXPECT_EQ(f.game->map(7, 5), 150) << "the chest is closed again";
  EXPECT_EQ(f.s().lockList[0].rewardItem, 3);
  EXPECT_EQ(f.game->map(3, 3), 10);
  f.byte(key::Space, 3);
  openLock(*f.game);
  EXPECT_EQ(f.s().inventory[2], 3) << "and holds its reward again";
}

TEST(BlockBuiltAreas, EnteringOneFromAnotherCarriesNoTilesAcross) {
  FixtureWorld w;
  w.dungeon30.blocks = {{5, 5, 97, 0}};
  w.dungeon30.characters = {{8, 8, 1, 2}};
  w.dungeon31.overrides = {{5, 5, 50}, {8, 8, 51}};
  GameFixture f(w);
  enter(f, 30, 6, 5);
  ASSERT_EQ(f.game->map(5, 5), 97);
  // Area 31 is built into the buffer that held area 30 before loadArea runs. If leaving put back
  // area 30's floor, as it does for a house, it would overwrite the 50 and 51 expected here.
  enter(f, 31, 10, 6);
  EXPECT_EQ(f.game->map(5, 5), 50);
  EXPECT_EQ(f.game->map(8, 8), 51);
}

}  // namespace
}  // namespace isles::test
