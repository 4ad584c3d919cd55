// SPDX-License-Identifier: MIT
// Locked doors and chests: the faced tiles, which lock acts, rewards given once, and the
// "YOU FOUND" text.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/interact/interact.h"
#include "game/render/render.h"
#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// The tests recognise a message by one pixel of its first letter: a glyph drawn by the fixture has
// its own character code as pixel value, so the two messages differ as 'I' and 'Y'.
constexpr uint8_t LockedGlyph = 'I';  // "IT IS LOCKED ;;;"
constexpr uint8_t FoundGlyph = 'Y';   // "YOU FOUND ..."
constexpr uint8_t ClosedTile = 140, OpenTile = 42;
constexpr uint8_t HouseFloor = 8;

// Puts the hero on tile (x, y) of an area. The arrival position and area number are set before
// loadArea runs. Entering again also reloads the map and lock list from the bank, which the tests
// use to see what was kept.
void enter(GameFixture& f, uint16_t area, uint16_t x, uint16_t y) {
  f.s().arrivalX = x;
  f.s().arrivalY = y;
  f.s().currentArea = area;
  loadArea(*f.game, {Bank::MapBank, area == 0 ? f.data.worldMapOffset : f.data.areaTable[area]});
}

// Runs openLock with Space presses ready for up to three messages; returns the first glyph
// of each message that was shown, in order. A fourth message would wait past the frame
// limit and end the run.
std::vector<uint8_t> act(GameFixture& f) {
  std::vector<uint64_t> pressFrames;
  for (uint64_t i = 1; i <= 3; ++i) {
    // A delay of 1 means the next frame, so a byte with delay 5 * i arrives at nextFrame() + 5 * i
    // - 1. With nextFrame() at 100 the presses fall on frames 104, 109 and 114.
    f.byte(key::Space, 5 * i);
    pressFrames.push_back(f.nextFrame() + 5 * i - 1);
  }
  std::vector<uint8_t> glyphs;
  // At the frame of a press the screen shows the message that press answers.
  f.host.onRetrace = [&](Pc& pc, uint64_t frame) {
    const auto v = pc.videoMemory();
    // The box outline at column 4, row 134 shows that a message is up. Without this check, presses
    // left over after a silent opening would record a map pixel as a glyph.
    if (std::find(pressFrames.begin(), pressFrames.end(), frame) != pressFrames.end() && v[134 * 320 + 4] == 255) {
      glyphs.push_back(v[137 * 320 + 7]);
    }
  };
  f.host.endFrame = f.nextFrame() + 100;
  openLock(*f.game);
  // The callback refers to locals of this function, so it must go before they do. Unused presses
  // are dropped and the frame limit moved far away, since a test may call act or enter again on
  // the same fixture.
  f.host.onRetrace = nullptr;
  f.host.keys.clear();
  f.host.endFrame = 200000;
  return glyphs;
}

// Lock i as stored in the map bank, apart from the working copy in lockList. The position takes
// the first four bytes, then byte 4 is the open tile, 5 the required item and 6 the reward.
const uint8_t* recordLock(GameFixture& f, size_t i) { return f.game->at(f.s().recordLockList) + LockRecordSize * i; }

// The hero stands at view + (10, 6), wrapped to the map of 230 by 150 tiles, and the step ahead is
// added without wrapping again. View column 220 gives 230, which becomes 0, and one to the left is
// 65535. View column 219 gives 229, and one to the right is 230.
TEST(FacedTiles, TwoTilesAheadAsPlainSums) {
  const struct {
    Facing facing;
    uint16_t viewX, viewY;
    FacedTiles expected;
  } cases[] = {
      {Facing::Up, 101, 106, {111, 111, 112, 111}},       {Facing::Down, 101, 106, {111, 113, 112, 113}},
      {Facing::Left, 101, 106, {110, 112, 110, 113}},     {Facing::Right, 101, 106, {112, 112, 112, 113}},
      {Facing::Left, 220, 106, {65535, 112, 65535, 113}},  // column 0: nothing to the left
      {Facing::Right, 219, 106, {230, 112, 230, 113}},     // the last column: past the map
      {Facing::Up, 101, 144, {111, 65535, 112, 65535}},    // row 0
      {Facing::Down, 101, 143, {111, 150, 112, 150}},      // the last row
  };
  for (const auto& c : cases) {
    GameFixture f;
    enter(f, 0, 111, 112);
    f.s().viewX = c.viewX;
    f.s().viewY = c.viewY;
    f.s().facing = c.facing;
    const FacedTiles t = facedTiles(*f.game);
    EXPECT_EQ(t.x0, c.expected.x0) << int(c.facing) << " " << c.viewX;
    EXPECT_EQ(t.y0, c.expected.y0) << int(c.facing) << " " << c.viewY;
    EXPECT_EQ(t.x1, c.expected.x1) << int(c.facing) << " " << c.viewX;
    EXPECT_EQ(t.y1, c.expected.y1) << int(c.facing) << " " << c.viewY;
  }
}

struct OrderCase {
  const char* name;
  // Each record is x, y, open tile, required item, reward item, with 0 for none.
  std::vector<LockRecord> locks;  // faced from (10, 6) looking right: (11, 6) and (11, 7)
  std::vector<uint8_t> messages;
  uint8_t tile6, tile7;  // map (11, 6) and (11, 7) afterwards
};

// A lock whose item is missing shows its message and the search goes on; the first one that opens
// ends it. In the first case (11, 6) lacks item 1 and reports locked, then (11, 7) needs nothing,
// opens and gives item 3.
TEST(OpenLock, TheFacedLocksInListOrderUntilOneOpens) {
  const OrderCase cases[] = {
      {"closed first: locked, then the other opens",
       {{11, 6, OpenTile, 1, 0}, {11, 7, OpenTile, 0, 3}},
       {LockedGlyph, FoundGlyph},
       ClosedTile,
       OpenTile},
      {"open first: only it acts",
       {{11, 7, OpenTile, 0, 3}, {11, 6, OpenTile, 1, 0}},
       {FoundGlyph},
       ClosedTile,
       OpenTile},
      {"both closed",
       {{11, 6, OpenTile, 1, 0}, {11, 7, OpenTile, 14, 0}},
       {LockedGlyph, LockedGlyph},
       ClosedTile,
       ClosedTile},
      {"no item needed, no reward: opens silently",
       {{11, 6, OpenTile, 0, 0}, {11, 7, OpenTile, 0, 3}},
       {},
       OpenTile,
       ClosedTile},
      {"not faced", {{12, 6, OpenTile, 0, 3}, {11, 5, OpenTile, 0, 3}}, {}, ClosedTile, ClosedTile},
  };
  for (const OrderCase& c : cases) {
    FixtureWorld w;
    FixtureMap& h = w.houses[0];
    h.at(11, 6) = h.at(11, 7) = h.at(12, 6) = h.at(11, 5) = ClosedTile;
    h.locks = c.locks;
    GameFixture f(w);
    f.boot();
    enter(f, 1, 10, 6);
    f.s().facing = Facing::Right;
    EXPECT_EQ(act(f), c.messages) << c.name;
    EXPECT_EQ(f.game->map(11, 6), c.tile6) << c.name;
    EXPECT_EQ(f.game->map(11, 7), c.tile7) << c.name;
    EXPECT_EQ(f.s().lastScancode, 0) << c.name;
  }
}

TEST(OpenLock, ARewardIsGivenOnceAlsoAfterLeavingAndComingBack) {
  FixtureWorld w;
  w.houses[0].at(11, 6) = ClosedTile;
  w.houses[0].locks = {{11, 6, OpenTile, 1, 3}};
  GameFixture f(w);
  f.boot();
  f.s().inventory[0] = 1;
  enter(f, 1, 10, 6);
  f.s().facing = Facing::Right;
  EXPECT_EQ(act(f), std::vector<uint8_t>{FoundGlyph});
  EXPECT_EQ(f.s().inventory[2], 3);
  EXPECT_EQ(f.s().inventory[0], 1) << "the key stays";
  EXPECT_EQ(GameFixture::text(f.s().foundText.data()), "YOU FOUND THE@BLUE@KEY@@@@@@3");
  EXPECT_EQ(f.s().lockList[0].requiredItem, 0);
  EXPECT_EQ(f.s().lockList[0].rewardItem, 0);
  EXPECT_EQ(recordLock(f, 0)[5], 0);
  EXPECT_EQ(recordLock(f, 0)[6], 0);
  EXPECT_EQ(recordLock(f, 0)[4], OpenTile) << "the rest of the record stays";

  // With both slots emptied, a second opening can succeed only because the required item was
  // cleared, and a repeated reward would show up in slot 2.
  f.s().inventory[2] = 0;
  f.s().inventory[0] = 0;
  EXPECT_TRUE(act(f).empty());
  EXPECT_EQ(f.s().inventory[2], 0);
  EXPECT_EQ(f.game->map(11, 6), OpenTile);

  // Leaving and coming back rebuilds lockList from the bank, so the open tile and the cleared
  // reward must have been written there too.
  enter(f, 0, 111, 112);
  enter(f, 1, 10, 6);
  EXPECT_EQ(f.game->map(11, 6), OpenTile);
  EXPECT_EQ(f.s().lockList[0].rewardItem, 0);
  EXPECT_TRUE(act(f).empty());
  EXPECT_EQ(f.s().inventory[2], 0);
}

// The extra heart is item 21, whose slot would be inventory[20]. It is counted in maxHealth
// instead, and the second act shows that it counts once.
TEST(OpenLock, TheExtraHeartRaisesMaxHealthAndLeavesSlot21) {
  FixtureWorld w;
  w.houses[0].locks = {{10, 5, OpenTile, 0, HeartItem}};
  GameFixture f(w);
  f.boot();
  enter(f, 1, 10, 6);
  f.s().facing = Facing::Up;
  const uint16_t before = f.s().maxHealth;
  EXPECT_EQ(act(f), std::vector<uint8_t>{FoundGlyph});
  EXPECT_EQ(f.s().maxHealth, before + 1);
  EXPECT_EQ(f.s().inventory[20], 0);
  EXPECT_EQ(GameFixture::text(f.s().foundText.data()), "YOU FOUND AN@EXTRA@HEART@@@@@");
  EXPECT_TRUE(act(f).empty());
  EXPECT_EQ(f.s().maxHealth, before + 1);
}

// Without a reward, only the stored record loses its required item. The working list still says 5
// until the next loading copies the 0 from the bank.
TEST(OpenLock, WithoutARewardTheListKeepsTheItemButTheRecordIsCleared) {
  FixtureWorld w;
  w.houses[0].locks = {{9, 7, OpenTile, 5, 0}};
  GameFixture f(w);
  f.boot();
  f.s().inventory[4] = 5;
  enter(f, 1, 10, 6);
  f.s().facing = Facing::Left;
  EXPECT_TRUE(act(f).empty());
  EXPECT_EQ(f.game->map(9, 7), OpenTile);
  EXPECT_EQ(f.s().lockList[0].requiredItem, 5);
  EXPECT_EQ(recordLock(f, 0)[5], 0);
  enter(f, 1, 10, 6);
  EXPECT_EQ(f.s().lockList[0].requiredItem, 0);
}

// A neighbour past the edge is 65535 or one past the last index, never the opposite edge. On
// column 0 facing left the faced column is 65535, so the lock at column 229 does not match.
TEST(OpenLock, ALockAcrossTheWrapSeamIsNotFaced) {
  const struct {
    Facing facing;
    uint16_t viewX, viewY, lockX, lockY;
  } cases[] = {
      {Facing::Left, 220, 106, 229, 112},  // on column 0 facing left
      {Facing::Right, 219, 106, 0, 112},   // on the last column facing right
      {Facing::Up, 101, 144, 111, 149},    // on row 0 facing up
  };
  for (const auto& c : cases) {
    FixtureWorld w;
    w.world.locks = {{c.lockX, c.lockY, OpenTile, 0, 3}};
    GameFixture f(w);
    f.boot();
    f.s().viewX = c.viewX;
    f.s().viewY = c.viewY;
    f.s().facing = c.facing;
    EXPECT_TRUE(act(f).empty()) << int(c.facing);
    EXPECT_EQ(f.game->map(c.lockX, c.lockY), 0) << int(c.facing);
    EXPECT_EQ(f.s().inventory[2], 0) << int(c.facing);
  }
}

TEST(OpenLock, ItemNumbersBeyondTheInventory) {
  FixtureWorld w;
  w.houses[0].locks = {{11, 6, OpenTile, 22, 3}, {11, 7, OpenTile, 0, 22}};
  GameFixture f(w);
  f.boot();
  enter(f, 1, 10, 6);
  f.s().facing = Facing::Right;
  const GameState before = f.s();
  // The first is never owned, so it stays locked; the second opens and gives nothing.
  EXPECT_EQ(act(f), std::vector<uint8_t>{LockedGlyph});
  // The lock tiles were never set to ClosedTile here, so a lock that stays shut leaves the house
  // floor.
  EXPECT_EQ(f.game->map(11, 6), HouseFloor);
  EXPECT_EQ(f.game->map(11, 7), OpenTile);
  EXPECT_EQ(f.s().inventory, before.inventory);
  EXPECT_EQ(f.s().maxHealth, before.maxHealth);
  // The reward byte is cleared although item 22 has no slot to go to.
  EXPECT_EQ(recordLock(f, 1)[6], 0);
}

TEST(ShowFoundItem, CopiesTheNameUpToItsEndAndNeverPastTheBuffer) {
  GameFixture f;
  f.boot();
  // Names take 20 bytes each, so item 5 starts at 20 * 4. Overwriting all 20 removes the end mark,
  // and the copy has to stop by length.
  std::fill_n(f.data.itemNames.begin() + 20 * 4, 20, 'A');  // item 5 lost its "$"
  f.s().foundText.fill(7);
  f.byte(key::Space, 3);
  showFoundItem(*f.game, 5);
  EXPECT_EQ(GameFixture::text(f.s().foundText.data()), "YOU FOUND " + std::string(20, 'A'));
  // The 10 characters of "YOU FOUND " and 20 of the name fill indexes 0 to 29; the 7 from the fill
  // must survive at 31.
  EXPECT_EQ(f.s().foundText[31], 7);

  f.byte(key::Space, 3);
  showFoundItem(*f.game, 1);
  EXPECT_EQ(GameFixture::text(f.s().foundText.data()), "YOU FOUND A@TUER@KEY@@@@@@@@1");
  // A normal name has 19 characters before its "$", so the end mark lands at 10 + 19 = 29, over
  // the last 'A' of the longer text before it.
  EXPECT_EQ(f.s().foundText[29], '$');
  EXPECT_EQ(f.shown(7, 137), 'Y');
}

}  // namespace
}  // namespace isles::test
