// SPDX-License-Identifier: MIT
// The ship: its tile, the engine message, boarding, mooring, and a load while aboard.
#include <gtest/gtest.h>

#include <fstream>

#include "game/interact/interact.h"
#include "game/movement/movement.h"
#include "game/shell/shell.h"
#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// Runs useShip, composeShipTile, movePlayer and loadGame on a booted GameFixture and checks where
// the ship ends up. The ship lives in two places that have to agree: a ShipTile byte in the
// world's record in mapBank, and shipX/shipY with onShip in the state. Boarding turns the byte to
// water and notes boardedX/boardedY; mooring writes it back under the hero; a load while aboard
// restores it at the boarded tile. Tests that need special terrain edit a FixtureWorld before the
// GameFixture is built from it, and key presses are scheduled before the call that waits for them.
constexpr uint16_t WorldWidth = 230, WorldHeight = 150;

// Reads the world's record in the bank directly, so the answer stays the world's even while
// another map is current. Tiles follow a 4-byte header row by row: (29, 102) is byte 4 + 102 * 230
// + 29 = 23493.
uint8_t worldTile(GameFixture& f, uint16_t x, uint16_t y) {
  const uint8_t* world = f.game->mapBank.data() + f.data.worldMapOffset;
  return world[4 + size_t(y) * WorldWidth + x];
}

// Puts the hero on world tile (x, y), aligned.
void standOn(GameFixture& f, uint16_t x, uint16_t y) {
  // The hero stands 10 columns and 6 rows in from the view's corner, so tile (29, 102) gives view
  // (19, 96). The width is added first because a negative remainder would not wrap: column 0 gives
  // 220.
  f.s().viewX = static_cast<uint16_t>((x + WorldWidth - 10) % WorldWidth);
  f.s().viewY = static_cast<uint16_t>((y + WorldHeight - 6) % WorldHeight);
  f.s().fineX = f.s().fineY = 0;
}

// Item n is kept in slot n - 1 as its own number, so the slot and the value have to match.
void giveEngine(GameFixture& f) { f.s().inventory[EngineItem - 1] = EngineItem; }

// Nothing here calls composeShipTile: the tile picture and the ship on the map both have to be
// there once boot() returns.
TEST(ComposeShipTile, WaterUnderTheSpriteAndTheTileInTheWorld) {
  GameFixture f;
  f.boot();
  const uint8_t* tile = f.game->tileBank.data() + ShipTile * 256;
  EXPECT_EQ(tile[0], WaterTile) << "the sprite's transparent pixel shows the water";
  for (size_t p = 1; p < 256; ++p) ASSERT_EQ(tile[p], ShipValue) << p;
  EXPECT_EQ(worldTile(f, 29, 102), ShipTile);
  EXPECT_EQ(f.game->map(29, 102), ShipTile);
}

TEST(ComposeShipTile, WritesTheWorldRecordWhateverIsCurrent) {
  GameFixture f;
  f.boot();
  // The current map is switched by hand to a record 20 tiles wide. Tile (3, 4) would be byte 87 of
  // that record but is byte 927 of the world's, so a write through the current map would show up
  // in the house.
  f.s().currentMap = {Bank::MapBank, f.data.areaTable[1]};
  f.s().mapWidth = 20;
  f.s().mapHeight = 12;
  f.s().shipX = 3;
  f.s().shipY = 4;
  composeShipTile(*f.game);
  EXPECT_EQ(worldTile(f, 3, 4), ShipTile);
  EXPECT_EQ(f.game->map(3, 4), 8) << "the house keeps its floor";
}

TEST(UseShip, WithoutTheEngineOnTheWorldMapOnly) {
  GameFixture f;
  f.boot();
  f.s().lastScancode = 0;
  standOn(f, 150, 40);  // nowhere near the ship
  // Scheduled ahead of the call, because the message holds useShip until Space comes.
  f.press(key::Space, 2);
  useShip(*f.game);
  // Letters are 8 pixels apart, and the pixel read has the value of the letter's character code.
  // Five leading spaces put the Y in column 5, at x = 47, and the T of the ship's name in column
  // 18, at x = 151.
  EXPECT_EQ(f.back(7 + 8 * 5, 137), 'Y') << "\"     YOU NEED THE TAVOSHIP ENGINE\"";
  EXPECT_EQ(f.back(7 + 8 * 18, 137), 'T');
  EXPECT_EQ(f.s().onShip, 0);

  GameFixture house;
  house.boot();
  house.s().currentArea = 1;
  // No Space is scheduled here. Should a message open, the run would end inside useShip and the
  // RunEnded it throws would fail the test.
  house.host.endFrame = house.nextFrame() + 2;  // a message would wait past this
  useShip(*house.game);
  EXPECT_EQ(house.s().onShip, 0);
}

TEST(UseShip, EngineMessageAtEveryActionOnTheWorldMap) {
  GameFixture f;
  f.boot();
  f.s().facing = Facing::Up;
  f.press(key::Space, 1);
  f.release(key::Space, 2);
  // After the release no second Space comes, so the message stays open until this frame and
  // RunEnded leaves the second pass with the text still on the screen.
  f.host.endFrame = f.nextFrame() + 4;            // stop while the message waits for Space
  ASSERT_TRUE(mainLoopPass(*f.game));             // Space pressed
  EXPECT_THROW(mainLoopPass(*f.game), RunEnded);  // the action handlers, the ship's last
  EXPECT_EQ(f.shown(7 + 8 * 5, 137), 'Y') << "\"     YOU NEED THE TAVOSHIP ENGINE\"";
  EXPECT_EQ(f.shown(7 + 8 * 18, 137), 'T');
}

TEST(UseShip, BoardsOnTheShipsTileInAnyFacing) {
  for (const Facing facing : {Facing::Up, Facing::Down, Facing::Left, Facing::Right}) {
    // A new fixture for each facing, since boarding removes the ship from the world.
    GameFixture f;
    f.boot();
    giveEngine(f);
    standOn(f, 29, 102);
    f.s().facing = facing;
    useShip(*f.game);
    EXPECT_EQ(f.s().onShip, 1) << int(facing);
    EXPECT_EQ(worldTile(f, 29, 102), WaterTile);
    EXPECT_EQ(f.s().boardedX, 29);
    EXPECT_EQ(f.s().boardedY, 102);
  }
}

// The hero faces the ship from the next tile with the engine in hand: boarding goes by the tile he
// stands on, not the one he looks at.
TEST(UseShip, NotBoardedFromANeighbouringTile) {
  GameFixture f;
  f.boot();
  giveEngine(f);
  standOn(f, 28, 102);
  f.s().facing = Facing::Right;
  useShip(*f.game);
  EXPECT_EQ(f.s().onShip, 0);
  EXPECT_EQ(worldTile(f, 29, 102), ShipTile);
}

struct MooringCase {
  const char* what;
  // Only the column varies; the row is 60 in every case.
  uint16_t x;
  Facing facing;
  std::vector<std::pair<int, int>> piers;  // offsets from the hero's tile
  bool moors;
};

// A pier counts only directly left or right of the hero, and only when he faces it. Piers above or
// below never moor the ship, even when faced.
TEST(UseShip, MooringNeedsAPierOnTheFacedSide) {
  const MooringCase cases[] = {
      {"pier left, facing left", 100, Facing::Left, {{-1, 0}}, true},
      {"pier right, facing right", 100, Facing::Right, {{1, 0}}, true},
      {"pier left, facing right", 100, Facing::Right, {{-1, 0}}, false},
      {"pier above, facing up", 100, Facing::Up, {{0, -1}}, false},
      {"pier below, facing down", 100, Facing::Down, {{0, 1}}, false},
      {"piers both sides, facing up", 100, Facing::Up, {{-1, 0}, {1, 0}}, false},
      {"no pier", 100, Facing::Left, {}, false},
      {"across the seam: at column 0, pier at 229", 0, Facing::Left, {{-1, 0}}, true},
      {"across the seam: at column 229, pier at 0", 229, Facing::Right, {{1, 0}}, true},
  };
  for (const MooringCase& c : cases) {
    FixtureWorld w;
    const uint16_t y = 60;
    // The whole row becomes water first, so the piers of the case are the only ones beside the
    // hero.
    for (uint16_t x = 0; x < WorldWidth; ++x) w.world.at(x, y) = WaterTile;
    for (const auto& [dx, dy] : c.piers) {
      // Columns wrap as the world does: from column 0 an offset of -1 gives (0 + 230 - 1) % 230 =
      // 229, and from 229 an offset of 1 gives 0.
      w.world.at(static_cast<uint16_t>((c.x + WorldWidth + dx) % WorldWidth), static_cast<uint16_t>(y + dy)) = PierTile;
    }
    GameFixture f(w);
    f.boot();
    giveEngine(f);
    // Set directly, without boarding, so the case depends on nothing but the pier and the facing.
    f.s().onShip = 1;
    standOn(f, c.x, y);
    f.s().facing = c.facing;
    useShip(*f.game);
    EXPECT_EQ(f.s().onShip, c.moors ? 0 : 1) << c.what;
    EXPECT_EQ(worldTile(f, c.x, y), c.moors ? ShipTile : WaterTile) << c.what;
    if (c.moors) {
      EXPECT_EQ(f.s().shipX, c.x) << c.what;
      EXPECT_EQ(f.s().shipY, y) << c.what;
    }
  }
}

TEST(UseShip, MooredAtASecondPierTheFirstIsWaterAgain) {
  FixtureWorld w;
  for (uint16_t x = 20; x < 60; ++x) w.world.at(x, 102) = WaterTile;
  w.world.at(28, 102) = PierTile;
  w.world.at(51, 102) = PierTile;
  GameFixture f(w);
  f.boot();
  giveEngine(f);
  standOn(f, 29, 102);
  useShip(*f.game);
  ASSERT_EQ(f.s().onShip, 1);
  standOn(f, 50, 102);
  f.s().facing = Facing::Right;
  useShip(*f.game);
  ASSERT_EQ(f.s().onShip, 0);
  EXPECT_EQ(worldTile(f, 50, 102), ShipTile);
  EXPECT_EQ(worldTile(f, 29, 102), WaterTile);
  // standOn moves only the view and movePlayer has not run, so the 50 comes from the mooring
  // itself.
  EXPECT_EQ(f.s().shipX, 50);

  // and back: boarding at the new place, mooring at the old pier
  useShip(*f.game);
  ASSERT_EQ(f.s().onShip, 1);
  EXPECT_EQ(f.s().boardedX, 50);
  standOn(f, 29, 102);
  f.s().facing = Facing::Left;
  useShip(*f.game);
  EXPECT_EQ(f.s().onShip, 0);
  EXPECT_EQ(worldTile(f, 29, 102), ShipTile);
  EXPECT_EQ(worldTile(f, 50, 102), WaterTile);
}

TEST(UseShip, SailingFollowsTheHeroAcrossTheSeam) {
  FixtureWorld w;
  for (uint16_t x = 0; x < WorldWidth; ++x) w.world.at(x, 102) = WaterTile;
  w.world.at(1, 102) = PierTile;
  w.world.at(29, 102) = WaterTile;
  GameFixture f(w);
  f.boot();
  giveEngine(f);
  // boot() has put the ship at (29, 102). It is moved to column 2 in the map and in shipX
  // together, or boarding would find the two at odds.
  f.game->map(29, 102) = WaterTile;
  f.game->map(2, 102) = ShipTile;
  f.s().shipX = 2;
  standOn(f, 2, 102);
  useShip(*f.game);
  ASSERT_EQ(f.s().onShip, 1);
  // Sail right all the way round to column 0, just past the seam, beside the pier.
  f.s().keyLeft = f.s().keyUp = f.s().keyDown = 0;
  f.s().keyRight = 1;
  f.s().facing = Facing::Right;
  // Going right from column 2 to column 0 is 228 tiles of 16 fine steps. The limit leaves one tile
  // over and ends the loop if the hero gets stuck, so the assertion below fails instead of the
  // test hanging.
  for (int pass = 0; pass < 16 * 229 && playerTile(*f.game).x != 0; ++pass) {
    movePlayer(*f.game);
  }
  f.s().keyRight = 0;
  movePlayer(*f.game);
  ASSERT_EQ(playerTile(*f.game).x, 0);
  ASSERT_EQ(f.s().fineX, 0);
  EXPECT_EQ(f.s().shipX, 0) << "the ship follows the hero over the seam";
  f.s().facing = Facing::Right;
  useShip(*f.game);
  EXPECT_EQ(f.s().onShip, 0);
  EXPECT_EQ(worldTile(f, 0, 102), ShipTile) << "moored on the hero's own tile, just past the seam";
  EXPECT_EQ(f.s().shipX, 0);
}

// A load while aboard would leave no ship anywhere: it is moored again where it was
// boarded, which lies beside a pier, and can be boarded there.
TEST(UseShip, LoadingAboardLeavesABoardableShip) {
  FixtureWorld w;
  for (uint16_t x = 20; x < 60; ++x) w.world.at(x, 102) = WaterTile;
  w.world.at(28, 102) = PierTile;
  GameFixture f(w);
  f.boot();
  giveEngine(f);
  {
    // The inner block closes the stream, so the bytes are on disk before loadGame reads them.
    std::ofstream file(f.dir / "SAVEFILE.DAT", std::ios::binary);
    uint8_t bytes[56] = {101, 0, 106, 0, 0, 0, 2};
    // The inventory starts at byte 7 of the save. The engine has to be in it, since the load
    // replaces the inventory and the ship is boarded again afterwards.
    bytes[7 + EngineItem - 1] = EngineItem;
    file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  standOn(f, 29, 102);
  useShip(*f.game);
  ASSERT_EQ(f.s().onShip, 1);
  standOn(f, 45, 102);
  movePlayer(*f.game);  // the ship follows to (45, 102)

  // Z answers yes and Space closes the message; both are scheduled first because loadGame waits
  // for them.
  f.tap(key::Z, 1);
  f.press(key::Space, 4);
  loadGame(*f.game);
  EXPECT_EQ(f.s().onShip, 0);
  EXPECT_EQ(worldTile(f, 29, 102), ShipTile);
  EXPECT_EQ(worldTile(f, 45, 102), WaterTile);
  EXPECT_EQ(f.s().shipX, 29);
  EXPECT_EQ(f.s().shipY, 102);

  f.s().lastScancode = 0;
  // The load has put the hero where the save says, so he is brought back to the ship's tile.
  standOn(f, 29, 102);
  useShip(*f.game);
  EXPECT_EQ(f.s().onShip, 1) << "boarded again";
}

TEST(UseShip, LoadingAboardInTheArenaMoorsTheShipInTheWorld) {
  GameFixture f;
  f.boot();
  giveEngine(f);
  {
    std::ofstream file(f.dir / "SAVEFILE.DAT", std::ios::binary);
    const uint8_t bytes[56] = {101, 0, 106, 0, 0, 0, 2};
    file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  standOn(f, 29, 102);
  useShip(*f.game);
  ASSERT_EQ(f.s().onShip, 1);
  // Into the arena still aboard; its tile (25, 13) is field, not water.
  loadArea(*f.game, {Bank::MapBank, f.data.worldArenaOffset});
  f.s().currentArea = ArenaArea;
  // View (15, 7) puts the hero on arena tile (25, 13). After movePlayer shipX is an arena column,
  // so the load can't use it to place the ship in the world and has to go by the boarded tile.
  f.s().viewX = 15;
  f.s().viewY = 7;
  movePlayer(*f.game);
  ASSERT_EQ(f.s().shipX, 25);

  f.tap(key::Z, 1);
  f.press(key::Space, 4);
  loadGame(*f.game);
  EXPECT_EQ(f.s().currentArea, 0);
  EXPECT_EQ(worldTile(f, 29, 102), ShipTile);
  EXPECT_EQ(f.s().shipX, 29);
  EXPECT_EQ(f.s().shipY, 102);
  const uint8_t* arena = f.game->mapBank.data() + f.data.worldArenaOffset;
  // The arena is 42 tiles wide, so its tile (25, 13) is byte 4 + 13 * 42 + 25 = 575 of its record.
  EXPECT_EQ(arena[4 + 13 * 42 + 25], 5) << "the arena is left alone";
}

}  // namespace
}  // namespace isles::test
