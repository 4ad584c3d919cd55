// SPDX-License-Identifier: MIT
// Battle mode: where K starts one, the set-up from the sequences, the arena, the battle
// loop, and the monsters' drawing and clipping.
#include "game/battle/battle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/shell/shell.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// Runs one battle from wherever the game stands: Space closes the attack message, and
// Esc, released during the fade, ends the loop after its first pass.
void fight(GameFixture& f, uint16_t fromArea = 0) {
  // Sets just the area number and loads no map. Setting it on each call also matters for a second
  // fight, since the first leaves the game in the arena, where startBattle refuses. The keys are
  // scheduled beforehand because startBattle returns once the battle is over.
  f.s().currentArea = fromArea;
  f.s().lastScancode = 0;
  f.press(key::Space, 2);
  f.release(key::Esc, 5);
  startBattle(*f.game);
}

struct Placed {
  uint16_t x, y;
  uint8_t kind;
};

std::vector<Placed> monsters(const GameFixture& f) {
  std::vector<Placed> out;
  // Reads the first monsterCount records, so leftovers of a larger earlier battle don't count.
  for (size_t i = 0; i < f.game->s.monsterCount; ++i) {
    const MonsterRecord& m = f.game->s.monsterList[i];
    out.push_back({m.x, m.y, m.kind});
  }
  return out;
}

// GoogleTest uses this and PrintTo to compare and print vectors of Placed; the int cast keeps kind
// from printing as a character.
bool operator==(const Placed& a, const Placed& b) { return a.x == b.x && a.y == b.y && a.kind == b.kind; }
void PrintTo(const Placed& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ") kind " << int(p.kind); }

TEST(StartBattle, RefusedInHousesAndTheArena) {
  for (const uint16_t area : {1, 2, 22, 29}) {
    GameFixture f;
    f.boot();
    f.s().currentArea = area;
    // startBattle would let frames pass for its message and fades, so an unchanged frame number
    // shows that it returned at once.
    const uint64_t frame = f.nextFrame();
    startBattle(*f.game);
    EXPECT_EQ(f.nextFrame(), frame) << "area " << area << ": no message, no fade";
    EXPECT_EQ(f.s().battleMode, 0) << area;
    // A refused call must not use up an entry of the count sequence, or the later battles would
    // shift.
    EXPECT_EQ(f.s().countCursor, 0) << area;
    EXPECT_EQ(f.s().currentArea, area);
  }
}

TEST(StartBattle, TheFirstTwoBattlesFromTheWorld) {
  GameFixture f;
  f.boot();
  f.s().fineX = 3;
  fight(f);
  // Two entries of the start table make one place, so these two monsters use up positions 0 to 3
  // and the next battle starts at 4.
  EXPECT_EQ(monsters(f), (std::vector<Placed>{{12, 9, 0}, {28, 16, 0}}));
  for (size_t i = 0; i < 2; ++i) {
    const MonsterRecord& m = f.s().monsterList[i];
    EXPECT_EQ(m.paramA, 1);
    EXPECT_EQ(m.paramB, 1) << "kind 0 always gets 1";
    EXPECT_EQ(m.paramC, 12);
    EXPECT_EQ(m.offsetX, 0);
    EXPECT_EQ(m.frameBase, 0);
    EXPECT_EQ(m.frameOffset, 0);
  }
  const GameState& s = f.s();
  EXPECT_EQ(s.currentArea, ArenaArea);
  EXPECT_EQ(s.currentMap, (BankRef{Bank::MapBank, f.data.worldArenaOffset}));
  EXPECT_EQ(s.mapWidth, 42);
  EXPECT_EQ(s.viewX, 15);
  EXPECT_EQ(s.viewY, 7);
  EXPECT_EQ(s.fineX, 3) << "the fine offsets are kept";
  EXPECT_EQ(s.battleMode, 1);
  EXPECT_EQ(s.quitRequested, 1) << "left for the main loop's quit question";
  EXPECT_TRUE(std::equal(s.paletteWork.begin(), s.paletteWork.end(), f.data.paletteSource().begin())) << "faded in";
  // The fixture's floor tile is filled with its own number, so comparing pixels with a tile number
  // shows which floor was copied into the arena's slot.
  for (size_t p = 0; p < 256; ++p) ASSERT_EQ(f.game->tileBank[ArenaFloorTile * 256 + p], WorldFloorTile) << p;

  fight(f);
  EXPECT_EQ(monsters(f), (std::vector<Placed>{{26, 8, 0}}));
  EXPECT_EQ(f.s().countCursor, 2);
  // Three monsters so far, 2 + 1: the kind cursor moved by one for each, the place cursor by two,
  // and paramC's by one for each monster of kind 0, which all three were.
  EXPECT_EQ(f.s().kindCursor, 3);
  EXPECT_EQ(f.s().placeCursor, 6);
  EXPECT_EQ(f.s().paramCCursor, 3);
}

TEST(StartBattle, FromADungeon) {
  for (const uint16_t area : {30, 31}) {
    GameFixture f;
    f.boot();
    fight(f, area);
    fight(f, area);
    EXPECT_EQ(monsters(f), (std::vector<Placed>{{15, 14, 0}})) << "the dungeon's start table";
    EXPECT_EQ(f.s().currentMap, (BankRef{Bank::MapBank, f.data.dungeonArenaOffset}));
    EXPECT_EQ(f.s().currentArea, ArenaArea);
    for (size_t p = 0; p < 256; ++p) ASSERT_EQ(f.game->tileBank[ArenaFloorTile * 256 + p], DungeonFloorTile) << p;
  }
}

// The cursors never reset: after 40 battles (74 monsters) each stands where its wrap
// rule puts it, and the count sequence goes on at position 19.
TEST(StartBattle, CursorsWrapToTheTailOfTheirSequences) {
  GameFixture f;
  f.boot();
  std::vector<uint8_t> counts;
  for (int battle = 1; battle <= 42; ++battle) {
    fight(f);
    counts.push_back(f.s().monsterCount);
    if (battle == 40) {
      EXPECT_EQ(f.s().countCursor, 19);
      EXPECT_EQ(f.s().kindCursor, 74 % 20);
      EXPECT_EQ(f.s().placeCursor, 148 % 20);
      // Kind 0 gets 1 whatever the sequence holds, yet its monsters move this cursor too: 40 + 34
      // is all 74. The tail 19 to 39 has 21 entries, so 34 more uses go once round and 13 on, to
      // 19 + 13 = 32.
      EXPECT_EQ(f.s().paramBCursor, 32) << "40 uses to the end, then 34 more from 19 with one wrap";
      EXPECT_EQ(f.s().paramACursor, 53) << "60 uses to the end, then 14 more from 39";
      EXPECT_EQ(f.s().paramCCursor, 44 % 20) << "44 of the 74 monsters were of kind 0";
    }
  }
  EXPECT_EQ(counts[19], 3) << "20th battle: position 19";
  EXPECT_EQ(counts[20], 2) << "21st battle: position 20";
  EXPECT_EQ(counts[39], 3) << "40th battle: position 39";
  EXPECT_EQ(counts[40], 3) << "41st battle: position 19 again";
  EXPECT_EQ(counts[41], 2) << "42nd battle: position 20";
}

TEST(StartBattle, ThreeMonstersTwoOnOneTile) {
  GameFixture f;
  f.boot();
  f.s().countCursor = 14;  // a count of 3
  f.s().placeCursor = 18;  // the tenth start pair, then the first two
  f.s().kindCursor = 0;
  fight(f);
  // Positions 18 and 19 give (28, 16), then the cursor wraps to 0 and reads (12, 9) and (28, 16)
  // again. Sharing a tile is allowed; the two places after the wrap leave the cursor at 4.
  EXPECT_EQ(monsters(f), (std::vector<Placed>{{28, 16, 0}, {12, 9, 0}, {28, 16, 0}}));
  EXPECT_EQ(f.s().placeCursor, 4);
}

TEST(StartBattle, TheArenaOnScreenWithTheMonsters) {
  GameFixture f;
  f.boot();
  f.s().countCursor = 1;  // one monster
  f.s().placeCursor = 4;  // at (26, 8): view column 11, row 1
  f.s().lastScancode = 0;
  f.press(key::Space, 2);
  // The battle loop runs until Esc, and none is sent, so the fixture ends the run by throwing
  // RunEnded; the screen can then be examined in mid-battle.
  f.host.endFrame = f.nextFrame() + 200;  // stop inside the battle loop
  EXPECT_THROW(startBattle(*f.game), RunEnded);
  EXPECT_EQ(f.s().battleMode, 1);
  // The view starts at (15, 7), so tile (26, 8) is at column 11, row 1. Sprite row 6 lies in the
  // solid part, row 1 above it.
  EXPECT_EQ(f.shown(11 * 16 + 8, 16 + 6), 4) << "the monster's solid silhouette";
  EXPECT_EQ(f.shown(11 * 16 + 8, 16 + 1), WorldFloorTile) << "its pixels of value 0 show the floor";
  EXPECT_EQ(f.shown(19 * 16 + 2, 2), WorldFloorTile) << "slot 230 around the field holds the floor copy";
  EXPECT_EQ(f.shown(165, 100), IdleFrameValue);
  EXPECT_EQ(f.shown(4, 3), HeartValue);
}

TEST(StartBattle, NoMonstersWhileTheInventoryIsOpen) {
  GameFixture f;
  f.boot();
  f.s().countCursor = 1;
  f.s().placeCursor = 4;
  f.s().lastScancode = 0;
  f.press(key::Space, 2);
  f.tap(key::I, 170);
  f.host.endFrame = f.nextFrame() + 200;
  EXPECT_THROW(startBattle(*f.game), RunEnded);
  ASSERT_EQ(f.s().inventoryOpen, 1);
  EXPECT_EQ(f.shown(4, 134), 255) << "the inventory's box";
  EXPECT_EQ(f.shown(11 * 16 + 8, 16 + 6), WorldFloorTile) << "no monster";
}

TEST(StartBattle, InventoryInABattleAndEscThereIsDiscarded) {
  GameFixture f;
  f.boot();
  f.s().inventory[10 - 1] = 10;
  f.s().health = 1;
  f.s().lastScancode = 0;
  f.press(key::Space, 2);
  f.tap(key::I, 170);
  f.tap(key::Esc, 175);      // while the screen is open: no end of the battle
  f.press(key::Space, 180);  // uses the health spell and closes the screen
  f.host.endFrame = f.nextFrame() + 260;
  EXPECT_THROW(startBattle(*f.game), RunEnded) << "the battle goes on";
  EXPECT_EQ(f.s().health, 4);
  EXPECT_EQ(f.s().inventoryOpen, 0);
  EXPECT_EQ(f.s().quitRequested, 0);
}

TEST(StartBattle, HomeSpellTakesTheBattleToTheWorld) {
  GameFixture f;
  f.boot();
  f.s().inventory[18 - 1] = 18;
  f.s().lastScancode = 0;
  f.press(key::Space, 2);
  f.tap(key::I, 170);
  f.press(key::Space, 180);  // the home spell: fades out and in
  f.release(key::Esc, 400);
  startBattle(*f.game);
  EXPECT_GE(f.nextFrame(), 400u) << "the battle loop went on until Esc";
  EXPECT_EQ(f.s().currentArea, 0);
  EXPECT_EQ(f.s().currentMap, (BankRef{Bank::MapBank, f.data.worldMapOffset}));
  EXPECT_EQ(f.s().viewX, 101);
  // battleMode stays 1 although the world is current: changing the area doesn't leave the battle
  // loop.
  EXPECT_EQ(f.s().battleMode, 1);
}

TEST(StartBattle, WalkingInTheArena) {
  GameFixture f;
  f.boot();
  f.s().lastScancode = 0;
  f.press(key::Space, 2);
  f.press(key::Left, 150, true);
  // Held for 32 frames at one pixel each, which is two tiles: from view column 15 to 13 with no
  // fine offset left.
  f.release(key::Left, 150 + 32, true);
  f.release(key::Esc, 250);
  startBattle(*f.game);
  EXPECT_EQ(f.s().viewX, 13) << "two tiles left, one pixel a pass";
  EXPECT_EQ(f.s().fineX, 0);
}

TEST(StartBattle, EscThenTheQuitQuestionAndNoStaysInTheArena) {
  GameFixture f;
  f.boot();
  f.press(key::K, 1);
  f.release(key::K, 2);
  f.press(key::Space, 3);
  f.release(key::Esc, 6);
  // The battle starts on K's release, not its press, so two passes are needed: the first has to
  // see the key down.
  ASSERT_TRUE(mainLoopPass(*f.game));  // sees K pressed
  ASSERT_TRUE(mainLoopPass(*f.game));  // K released: the battle, up to Esc
  ASSERT_EQ(f.s().battleMode, 1);
  ASSERT_EQ(f.s().quitRequested, 1);
  f.tap(key::N, 1);
  // A limit in case the question is never answered: the run would then end with RunEnded instead
  // of hanging.
  f.host.endFrame = f.nextFrame() + 10;
  EXPECT_TRUE(mainLoopPass(*f.game));
  EXPECT_EQ(f.s().quitRequested, 0);
  EXPECT_EQ(f.s().currentArea, ArenaArea);
}

// ---- drawMonsters ----

struct DrawCase {
  const char* what;
  uint16_t column, row;  // the monster's tile relative to the view
  uint16_t fineX, fineY;
  // Column * 16 - fineX and row * 16 - fineY, which can be negative when the sprite is cut at the
  // left or top.
  int left, top;  // expected screen position of the sprite's top-left, if drawn
  bool drawn;
};

// The fixture's monster frames are 0 but for rows 4 to 11, so the silhouette covers
// sprite rows 4 to 11 over all 16 columns.
TEST(DrawMonsters, PlacedAndClippedToTheView) {
  const DrawCase cases[] = {
      {"inside", 5, 3, 0, 0, 80, 48, true},
      {"fine offsets", 5, 3, 6, 9, 74, 39, true},
      {"view column 0, left part cut", 0, 3, 5, 0, -5, 48, true},
      {"view column 20, fineX 0: nothing", 20, 3, 0, 0, 0, 0, false},
      {"view column 20, its left fineX columns", 20, 3, 13, 0, 307, 48, true},
      {"view row 0, top part cut", 5, 0, 0, 6, 80, -6, true},
      {"view row 12, fineY 0: nothing", 5, 12, 0, 0, 0, 0, false},
      {"view row 12, its top fineY rows", 5, 12, 0, 6, 80, 186, true},
      {"view column 21: nothing", 21, 3, 8, 0, 0, 0, false},
      {"view row 13: nothing", 5, 13, 0, 8, 0, 0, false},
  };
  for (const DrawCase& c : cases) {
    GameFixture f;
    f.boot();
    f.s().viewX = 10;
    f.s().viewY = 20;
    f.s().fineX = c.fineX;
    f.s().fineY = c.fineY;
    f.s().monsterCount = 1;
    f.s().monsterList[0] = {};
    f.s().monsterList[0].x = static_cast<uint16_t>(10 + c.column);
    f.s().monsterList[0].y = static_cast<uint16_t>(20 + c.row);
    f.game->backBuffer.fill(77);
    drawMonsters(*f.game);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool inSprite = c.drawn && x >= c.left && x < c.left + 16 && y >= c.top + 4 && y < c.top + 12 && y < 192;
        ASSERT_EQ(f.back(x, y), inSprite ? 4 : 77) << c.what << " at (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(DrawMonsters, LeftOfOrAboveTheViewIsNotDrawn) {
  GameFixture f;
  f.boot();
  f.s().viewX = 10;
  f.s().viewY = 20;
  f.s().monsterCount = 2;
  f.s().monsterList[0] = {};
  // One column left of the view here, one row above it for the second monster. Subtracting the
  // view from the unsigned tile number gives 65535 in 16 bits, which must not come out as a place
  // on screen.
  f.s().monsterList[0].x = 9;
  f.s().monsterList[0].y = 25;
  f.s().monsterList[1] = {};
  f.s().monsterList[1].x = 15;
  f.s().monsterList[1].y = 19;
  f.game->backBuffer.fill(77);
  drawMonsters(*f.game);
  for (const uint8_t p : f.game->backBuffer) ASSERT_EQ(p, 77);
}

TEST(DrawMonsters, PixelOffsetsForKindZeroOnlyAndNeverPastTheFrame) {
  const struct {
    uint8_t kind;
    uint16_t offsetX;
    int left;
  } cases[] = {{0, 3, 83}, {1, 3, 80}, {0, 310, 390}};
  // The tile's own place is (15 - 10) * 16 = 80. An offset of 310 puts the sprite at 390, past the
  // 320 columns; without a check its pixels would land 70 columns into the next line.
  for (const auto& c : cases) {
    GameFixture f;
    f.boot();
    f.s().viewX = 10;
    f.s().viewY = 20;
    f.s().monsterCount = 1;
    f.s().monsterList[0] = {};
    f.s().monsterList[0].x = 15;
    f.s().monsterList[0].y = 23;
    f.s().monsterList[0].kind = c.kind;
    f.s().monsterList[0].offsetX = c.offsetX;
    f.game->backBuffer.fill(77);
    drawMonsters(*f.game);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool inSprite = x >= c.left && x < c.left + 16 && y >= 48 + 4 && y < 48 + 12;
        ASSERT_EQ(f.back(x, y), inSprite ? 4 : 77) << "kind " << int(c.kind) << " at (" << x << ", " << y << ")";
      }
    }
  }
}

}  // namespace
}  // namespace isles::test
