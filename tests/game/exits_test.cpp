// SPDX-License-Identifier: MIT
// Area exits: when the player's tile takes one, which one, the fades, the dark areas and
// the refusal without the torch.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/interact/interact.h"
#include "game/movement/movement.h"
#include "game/render/render.h"
#include "game/screens/screens.h"
#include "game/shell/shell.h"
#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// Exits are planted in a fixture world, under or next to the player's starting tile (111, 112),
// and then triggered by calling checkExits or by running main loop passes. An exit record holds
// its own tile, the arrival tile and the target area. The tests judge the outcome by the area, the
// view and the frames used: an exit not taken costs no frames, while a taken one costs two fades
// and a refusal waits for Space. Retrace hooks and the palette show what was visible meanwhile.
constexpr uint8_t WallTile = 125;  // the ring of the fixture's houses

// Used for house 1 only: it reads the area table and has no case for area 0, whose map offset is
// kept elsewhere.
void enter(GameFixture& f, uint16_t area, uint16_t x, uint16_t y) {
  f.s().arrivalX = x;
  f.s().arrivalY = y;
  f.s().currentArea = area;
  loadArea(*f.game, {Bank::MapBank, f.data.areaTable[area]});
}

// Zero only when the whole palette is black.
uint8_t dacMax(const Pc& pc) { return *std::max_element(pc.dac().begin(), pc.dac().end()); }

struct WalkCase {
  const char* name;
  uint8_t key;
  uint16_t exitX, exitY;
  int pass;  // the pass of the main loop, counted from the first that moves, that takes it
};

// Moving left or up changes the player's tile with the first pixel, while right or down changes it
// after the full 16, at one pixel a pass. Hence pass 1 against pass 16.
TEST(CheckExits, TakenOnTheFirstPixelUpOrLeftAndOnlyFullyOnTheTileDownOrRight) {
  const WalkCase cases[] = {
      {"left", key::Left, 110, 112, 1},
      {"up", key::Up, 111, 111, 1},
      {"right", key::Right, 112, 112, 16},
      {"down", key::Down, 111, 113, 16},
  };
  for (const WalkCase& c : cases) {
    FixtureWorld w;
    // Arrival (10, 6) minus the player's place in the view, (10, 6), gives view (0, 0), checked
    // below.
    w.world.exits = {{c.exitX, c.exitY, 10, 6, 1}};
    GameFixture f(w);
    f.boot();
    f.press(c.key, 1, true);
    mainLoopPass(*f.game);  // the press arrives during this pass's frame
    int takenIn = 0;
    // The limit of 20 leaves room beyond the expected 16; an exit never taken leaves takenIn at 0
    // and fails.
    for (int pass = 1; pass <= 20 && takenIn == 0; ++pass) {
      mainLoopPass(*f.game);
      if (f.s().currentArea == 1) takenIn = pass;
    }
    EXPECT_EQ(takenIn, c.pass) << c.name;
    EXPECT_EQ(f.s().viewX, 0) << c.name;
    EXPECT_EQ(f.s().viewY, 0) << c.name;
    EXPECT_EQ(f.s().fineX, 0) << c.name;
    EXPECT_EQ(f.s().fineY, 0) << c.name;
  }
}

TEST(CheckExits, NotTakenInThePassOfTheSpacePressButInTheNext) {
  FixtureWorld w;
  // The player is put right on this exit, so only the Space press can hold it back in the first
  // pass.
  w.houses[0].exits = {{10, 6, 111, 112, 0}};
  GameFixture f(w);
  f.boot();
  enter(f, 1, 10, 6);
  f.s().lastScancode = scan::Space;
  mainLoopPass(*f.game);
  EXPECT_EQ(f.s().currentArea, 1);
  mainLoopPass(*f.game);
  EXPECT_EQ(f.s().currentArea, 0);
}

TEST(CheckExits, TheEarlierOfTwoExitsOnATileWins) {
  FixtureWorld w;
  // Same tile, different areas and arrivals, so area, map and position all tell which record was
  // used.
  w.world.exits = {{111, 112, 4, 5, 2}, {111, 112, 10, 6, 1}};
  GameFixture f(w);
  f.boot();
  checkExits(*f.game);
  EXPECT_EQ(f.s().currentArea, 2);
  EXPECT_EQ(f.s().currentMap, (BankRef{Bank::MapBank, f.data.areaTable[2]}));
  EXPECT_EQ(f.s().arrivalX, 4);
  EXPECT_EQ(f.s().arrivalY, 5);
  EXPECT_EQ(playerTile(*f.game).x, 4);
  EXPECT_EQ(playerTile(*f.game).y, 5);
}

TEST(CheckExits, NoExitOnThePlayersTileDoesNothing) {
  FixtureWorld w;
  // One tile to the right and one below: neighbours must not count.
  w.world.exits = {{112, 112, 10, 6, 1}, {111, 113, 10, 6, 1}};
  GameFixture f(w);
  f.boot();
  const uint64_t before = f.nextFrame();
  checkExits(*f.game);
  EXPECT_EQ(f.nextFrame(), before);
  EXPECT_EQ(f.s().currentArea, 0);
}

TEST(CheckExits, FadesOutShowsTheNewAreaWhileBlackAndFadesIn) {
  FixtureWorld w;
  w.world.exits = {{111, 112, 10, 6, 1}};
  // Gives the old area a corner pixel unlike the house's wall, so one pixel tells which area is on
  // screen.
  w.world.at(101, 106) = 33;  // the world's top-left screen tile
  GameFixture f(w);
  f.boot();
  f.s().fineX = 7;
  f.s().viewX = 101;  // still on the exit: (101 + 10, 106 + 6)
  // Puts the world on the screen first; otherwise the early retraces would not show 33 in the
  // corner.
  composeFrame(*f.game);
  struct Seen {
    uint8_t corner, dac;
  };
  std::vector<Seen> seen;
  f.host.onRetrace = [&](Pc& pc, uint64_t) { seen.push_back({pc.videoMemory()[0], dacMax(pc)}); };
  const uint64_t before = f.nextFrame();
  checkExits(*f.game);
  f.host.onRetrace = nullptr;
  // 63 frames of fading out, one for the new area's first picture, 63 of fading in.
  EXPECT_EQ(f.nextFrame() - before, 63u + 1u + 63u);
  const auto firstHouse = std::find_if(seen.begin(), seen.end(), [](const Seen& v) { return v.corner == WallTile; });
  ASSERT_NE(firstHouse, seen.end());
  EXPECT_EQ(firstHouse->dac, 0) << "the house's first frame appears while the palette is black";
  // Until the house appears, every retrace still shows the world, so the fade-out runs over the
  // old picture.
  EXPECT_TRUE(std::all_of(seen.begin(), firstHouse, [](const Seen& v) { return v.corner == 33; }));
  EXPECT_EQ(f.pc->videoMemory()[0], WallTile);
  EXPECT_EQ(f.s().fadedIn, 1);
  EXPECT_EQ(f.s().fadeActive, 0);
  // The working palette is back at full strength, and the next check samples one entry of the DAC
  // itself.
  EXPECT_TRUE(std::equal(f.s().paletteWork.begin(), f.s().paletteWork.end(), f.data.paletteSource().begin()));
  EXPECT_EQ(f.pc->dac()[3 * 200 + 2], f.data.paletteSource()[3 * 200 + 2]);
  EXPECT_EQ(f.s().fineX, 0);
}

TEST(CheckExits, AnExitIntoTheCurrentAreaReloadsItAtTheArrivalTile) {
  FixtureWorld w;
  // The target is area 0 itself. Arrival (50, 60) gives view (50 - 10, 60 - 6) = (40, 54).
  w.world.exits = {{111, 112, 50, 60, 0}};
  w.world.blocks = {{115, 112, 96, 0}};
  w.world.characters = {{113, 112, 3, 9}};
  GameFixture f(w);
  f.boot();
  checkExits(*f.game);
  const GameState& s = f.s();
  EXPECT_EQ(s.currentArea, 0);
  EXPECT_EQ(s.viewX, 40);
  EXPECT_EQ(s.viewY, 54);
  EXPECT_EQ(f.game->map(115, 112), 96);
  // A block still lying on the map would be read as the ground beneath it, giving 96 here.
  EXPECT_EQ(s.blockList[0].underTile, 0) << "the block was taken out before the reload";
  EXPECT_EQ(f.game->map(113, 112), FirstCharacterTile);
  EXPECT_EQ(s.characterList[0].sprite, 0);
}

// The slots count from 1, so slot2 is inventory[1] and slot12 is inventory[11].
struct TorchCase {
  const char* name;
  uint16_t area;
  uint8_t slot2, slot12;
  bool enters;
};

TEST(CheckExits, DarkAreasNeedTheTorchInSlotTwo) {
  const TorchCase cases[] = {
      {"house without a torch", 3, 0, 0, true},
      {"dungeon 30 with the torch", 30, 2, 0, true},
      {"dungeon 31 with the torch", 31, 2, 0, true},
      {"item 12 is not the torch", 30, 0, 12, false},
      {"nothing", 31, 0, 0, false},
  };
  for (const TorchCase& c : cases) {
    FixtureWorld w;
    w.world.exits = {{111, 112, 4, 5, c.area}};
    GameFixture f(w);
    f.boot();
    f.s().inventory[1] = c.slot2;
    f.s().inventory[11] = c.slot12;
    // Arrives on frame 200, after the 127 frames that the fades of a taken exit need. Only a
    // refusal, which waits for it, gets to see it.
    f.byte(key::Space, 200);
    checkExits(*f.game);
    const GameState& s = f.s();
    EXPECT_EQ(s.fadedIn, 1) << c.name;
    if (c.enters) {
      EXPECT_EQ(s.currentArea, c.area) << c.name;
      // The dungeons are built in the area buffer, while houses are read straight from the map
      // bank.
      EXPECT_EQ(s.currentMap.bank, c.area >= 30 ? Bank::AreaBuffer : Bank::MapBank) << c.name;
      EXPECT_EQ(s.mapWidth, c.area == 30 ? 40 : 20) << c.name;
      EXPECT_NE(s.lastScancode, scan::Space) << c.name << ": no message waited for Space";
    } else {
      EXPECT_EQ(s.currentArea, 0) << c.name;
      EXPECT_EQ(s.currentMap.bank, Bank::MapBank) << c.name;
      EXPECT_EQ(s.arrivalX, 111) << c.name;
      EXPECT_EQ(s.arrivalY, 112) << c.name;
      // One more than the starting 106: the refusal moved the player a tile down, off the exit.
      EXPECT_EQ(s.viewY, 107) << c.name;
      EXPECT_EQ(s.lastScancode, scan::Space) << c.name << ": the Space press is left for the next pass";
      EXPECT_EQ(f.shown(7, 137), 'I') << c.name << ": the message's first glyph";
      EXPECT_EQ(f.shown(4, 134), 255) << c.name << ": the box";
    }
  }
}

TEST(CheckExits, TheRefusalStepsBackOneTileAndTheSpacePressActsNext) {
  const struct {
    uint16_t viewY, fineX, exitY, viewYAfter;
  } cases[] = {{106, 0, 112, 107}, {149, 5, 5, 0}, {143, 3, 149, 144}};
  for (const auto& c : cases) {
    FixtureWorld w;
    w.world.exits = {{111, c.exitY, 4, 5, 30}};
    GameFixture f(w);
    f.boot();
    f.s().viewY = c.viewY;
    f.s().fineX = c.fineX;
    f.s().fineY = 0;
    f.byte(key::Space, 130);
    checkExits(*f.game);
    EXPECT_EQ(f.s().viewY, c.viewYAfter) << c.viewY;
    EXPECT_EQ(f.s().fineY, 0) << c.viewY;
    EXPECT_EQ(f.s().fineX, c.fineX) << c.viewY;
  }

  // The Space press that closed the message opens the lock faced in the next pass.
  FixtureWorld w;
  // The refusal moves the player from (10, 6) to (10, 7), so the exit's tile, which is also the
  // lock's, is then in front of him.
  w.houses[0].exits = {{10, 6, 4, 5, 31}};
  w.houses[0].locks = {{10, 6, 42, 0, 0}};  // the exit's own tile, faced from below
  GameFixture f(w);
  f.boot();
  enter(f, 1, 10, 6);
  f.byte(key::Space, 140);
  checkExits(*f.game);
  // The next pass acts on this scancode, so the lock check means nothing without it.
  ASSERT_EQ(f.s().lastScancode, scan::Space);
  mainLoopPass(*f.game);
  EXPECT_EQ(f.game->map(10, 6), 42);
}

TEST(CheckExits, TheRefusalInADarkAreaDrawsNoDarknessAndWaitsForSpace) {
  FixtureWorld w;
  // The world's exit arrives on (5, 5), the very tile of the exit to dungeon 31, so the second
  // checkExits finds it at once.
  w.dungeon30.exits = {{5, 5, 3, 3, 31}};
  w.world.exits = {{111, 112, 5, 5, 30}};
  GameFixture f(w);
  f.boot();
  f.s().inventory[1] = TorchItem;
  checkExits(*f.game);
  ASSERT_EQ(f.s().currentArea, 30);
  // The torch was needed to get in; without it the way on to 31 is refused.
  f.s().inventory[1] = 0;
  const uint64_t before = f.nextFrame();
  f.byte(key::Left, 200);  // another key does not end the message
  f.byte(key::Space, 300);
  checkExits(*f.game);
  // Had Left on frame 200 closed the message, fewer than 300 frames would have passed.
  EXPECT_GE(f.nextFrame() - before, 300u);
  EXPECT_EQ(f.s().currentArea, 30);
  // View (35, 0) of the 40 x 12 dungeon: the top-left corner shows the wall, not black.
  EXPECT_EQ(f.s().viewX, 35);
  // Arrival row 5 minus 6 wraps to 11 of 12, and the step back takes it to 0.
  EXPECT_EQ(f.s().viewY, 0);
  EXPECT_EQ(f.shown(0, 0), 160);
  EXPECT_EQ(f.shown(7, 137), 'I');
}

TEST(CheckExits, ExitsThatLeadNowhereAreNotTaken) {
  FixtureWorld w;
  w.world.exits = {{111, 112, 4, 5, 40}};
  // Area 31 is damaged before the copy, so both worlds have it, but only the second one's exit
  // leads there.
  w.dungeon31.blockNumbers = {20};  // no such building block
  FixtureWorld bad = w;
  bad.world.exits = {{111, 112, 4, 5, 31}};
  for (const FixtureWorld* world : {&w, &bad}) {
    GameFixture f(*world);
    f.boot();
    // With the torch in place, a missing torch cannot be what stops the player.
    f.s().inventory[1] = TorchItem;
    const uint64_t before = f.nextFrame();
    checkExits(*f.game);
    EXPECT_EQ(f.nextFrame(), before);
    EXPECT_EQ(f.s().currentArea, 0);
    // Still the starting row: unlike a refusal, this does not step back.
    EXPECT_EQ(f.s().viewY, 106);
    EXPECT_GT(dacMax(*f.pc), 0) << "no fade";
  }
}

}  // namespace
}  // namespace isles::test
