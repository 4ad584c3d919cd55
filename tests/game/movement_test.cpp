// SPDX-License-Identifier: MIT
// Passability, the movement steps with their corner slides, and the walk animation.
#include "game/movement/movement.h"

#include <gtest/gtest.h>

#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// Runs tileBlocks, updateBlockedMask and movePlayer on small made-up worlds and compares the state
// fields they leave behind. MoveFixture loads the world and fixes the start; block() lays rock
// around the hero, hold() sets the key fields, and each movePlayer call then stands for one pass.
// Position is held as a view tile plus a fine offset from 0 to 15 on each axis, so a step can show
// in either. Rock must keep a number that blocks on foot, or the wall and slide cases lose their
// obstacles.
constexpr uint8_t Rock = 98;

// A grass world with the hero's tile at (110, 106): view (100, 100).
struct MoveFixture : GameFixture {
  explicit MoveFixture(const FixtureWorld& w = FixtureWorld()) : GameFixture(w) {
    s().arrivalX = 110;
    s().arrivalY = 106;
    // loadArea derives the view from the arrival tile, 110 - 10 and 106 - 6, so both arrival
    // fields have to be set first.
    loadArea(*game, {Bank::MapBank, data.worldMapOffset});
  }
  void block(int dx, int dy) { game->map(static_cast<uint16_t>(110 + dx), static_cast<uint16_t>(106 + dy)) = Rock; }
  // The keys stay set until the next hold(), so repeated movePlayer calls go on with the same
  // ones.
  void hold(uint8_t left, uint8_t right, uint8_t up, uint8_t down) {
    s().keyLeft = left;
    s().keyRight = right;
    s().keyUp = up;
    s().keyDown = down;
  }
};

TEST(Passability, OnFootAndAboard) {
  MoveFixture f;
  // On foot the limit lies between 94 and 95; aboard, water opens while tile 0 and the ship tile
  // block.
  EXPECT_FALSE(tileBlocks(*f.game, 94));
  EXPECT_TRUE(tileBlocks(*f.game, 95));
  EXPECT_TRUE(tileBlocks(*f.game, 230));
  f.s().onShip = 1;
  EXPECT_FALSE(tileBlocks(*f.game, WaterTile));
  EXPECT_TRUE(tileBlocks(*f.game, 0));
  EXPECT_TRUE(tileBlocks(*f.game, ShipTile));
}

TEST(BlockedMask, NeighboursWrapAroundTheEdges) {
  FixtureWorld w;
  w.world.at(229, 0) = Rock;  // left of (0, 0)
  w.world.at(0, 149) = Rock;  // above (0, 0)
  w.world.at(1, 1) = Rock;    // down-right
  w.world.at(229, 1) = Rock;  // down-left
  w.world.at(1, 149) = Rock;  // up-right
  GameFixture f(w);
  f.s().arrivalX = 0;
  f.s().arrivalY = 0;
  loadArea(*f.game, {Bank::MapBank, f.data.worldMapOffset});
  EXPECT_EQ(f.s().viewX, 220);
  EXPECT_EQ(f.s().viewY, 144);
  updateBlockedMask(*f.game, playerTile(*f.game));
  // These add up to 0x75; 0x02, 0x08 and 0x80 stay clear, since (1, 0), (0, 1) and (229, 149) hold
  // no rock.
  EXPECT_EQ(f.s().blockedMask, 0x01 | 0x04 | 0x10 | 0x20 | 0x40);
  // Last row, last column: the down and right neighbours are in row 0 and column 0.
  f.game->map(229, 0) = 0;
  f.game->map(0, 149) = 0;
  f.game->map(0, 0) = Rock;
  // The tile is passed in, so the view can stay put. The rocks left at (1, 1), (229, 1) and (1,
  // 149) are two tiles off, which leaves (0, 0) and shows that 0x10 is the down-right bit.
  updateBlockedMask(*f.game, {229, 149});
  EXPECT_EQ(f.s().blockedMask, 0x10);
}

TEST(Movement, PlainMovesWrapTheView) {
  MoveFixture f;
  f.s().viewX = 0;
  f.s().viewY = 0;
  f.hold(1, 0, 255, 255);
  movePlayer(*f.game);
  EXPECT_EQ(f.s().viewX, 229);
  // Stepping left from 0 borrows a tile: the view goes to 229 and the offset to 16 - 1 = 15.
  EXPECT_EQ(f.s().fineX, 15);
  f.s().speed = 2;
  f.s().fineX = 0;
  f.s().viewX = 0;
  movePlayer(*f.game);
  EXPECT_EQ(f.s().viewX, 229);
  EXPECT_EQ(f.s().fineX, 14);
  // A step across an edge carries no remainder.
  f.s().fineX = 1;
  movePlayer(*f.game);
  // Carrying the remainder would give 1 - 2 + 16 = 15; the crossing lands on 16 - speed = 14.
  EXPECT_EQ(f.s().fineX, 14);
  EXPECT_EQ(f.s().viewX, 228);
  f.hold(0, 1, 255, 255);
  f.s().fineX = 15;
  movePlayer(*f.game);
  EXPECT_EQ(f.s().fineX, 0);
  EXPECT_EQ(f.s().viewX, 229);
  f.s().viewY = 149;
  f.s().fineY = 15;
  f.hold(0, 0, 0, 1);
  f.s().speed = 1;
  movePlayer(*f.game);
  EXPECT_EQ(f.s().viewY, 0);
  EXPECT_EQ(f.s().fineY, 0);
}

struct SlideCase {
  const char* what;
  uint8_t left, right, up, down;  // held keys
  std::vector<std::pair<int, int>> solid;
  uint16_t fineX, fineY;
  uint16_t expectFineX, expectFineY;
  Facing expectFacing;
};

void PrintTo(const SlideCase& c, std::ostream* os) { *os << c.what; }

class Slides : public ::testing::TestWithParam<SlideCase> {};

// Example: left held, rock down-left, fineY 11. The hero overlaps the rock's row, so instead of
// going left he slides up one pixel: fineY 10, facing Up, fineX still 0. At 12 he stays. With the
// rock straight left and the corner free, fineY 4 goes to 5, facing Down. The limits differ by
// axis: 11 and 4 still slide for left and right, 12 and 3 for up and down.
TEST_P(Slides, Thresholds) {
  const SlideCase c = GetParam();
  MoveFixture f;
  for (const auto& [dx, dy] : c.solid) f.block(dx, dy);
  f.s().fineX = c.fineX;
  f.s().fineY = c.fineY;
  // Facing starts as the key asks, so a change in it comes from a slide.
  f.s().facing = c.left == 1 ? Facing::Left : c.right == 1 ? Facing::Right : c.up == 1 ? Facing::Up : Facing::Down;
  f.hold(c.left, c.right, c.up, c.down);
  movePlayer(*f.game);
  EXPECT_EQ(f.s().fineX, c.expectFineX) << c.what;
  EXPECT_EQ(f.s().fineY, c.expectFineY) << c.what;
  EXPECT_EQ(f.s().facing, c.expectFacing) << c.what;
  EXPECT_EQ(f.s().viewX, 100) << c.what;
  EXPECT_EQ(f.s().viewY, 100) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Corners, Slides,
    ::testing::Values(
        // left / right: slide back up while fineY is below 12
        SlideCase{"left, corner blocked, 11 slides", 1, 0, 0, 0, {{-1, 1}}, 0, 11, 0, 10, Facing::Up},
        SlideCase{"left, corner blocked, 12 does not", 1, 0, 0, 0, {{-1, 1}}, 0, 12, 0, 12, Facing::Left},
        SlideCase{"left, corner blocked, 5 slides", 1, 0, 0, 0, {{-1, 1}}, 0, 5, 0, 4, Facing::Up},
        SlideCase{"right, corner blocked, 11 slides", 0, 1, 0, 0, {{1, 1}}, 0, 11, 0, 10, Facing::Up},
        SlideCase{"right, corner blocked, 12 does not", 0, 1, 0, 0, {{1, 1}}, 0, 12, 0, 12, Facing::Right},
        // left / right: slide on down while fineY is above 3
        SlideCase{"left blocked, corner free, 4 slides", 1, 0, 0, 0, {{-1, 0}}, 0, 4, 0, 5, Facing::Down},
        SlideCase{"left blocked, corner free, 3 does not", 1, 0, 0, 0, {{-1, 0}}, 0, 3, 0, 3, Facing::Left},
        SlideCase{"right blocked, corner free, 4 slides", 0, 1, 0, 0, {{1, 0}}, 0, 4, 0, 5, Facing::Down},
        SlideCase{"right blocked, corner free, 3 does not", 0, 1, 0, 0, {{1, 0}}, 0, 3, 0, 3, Facing::Right},
        SlideCase{"left blocked, corner blocked too", 1, 0, 0, 0, {{-1, 0}, {-1, 1}}, 0, 8, 0, 8, Facing::Left},
        SlideCase{"left blocked, aligned", 1, 0, 0, 0, {{-1, 0}}, 0, 0, 0, 0, Facing::Left},
        // up / down: slide back left while fineX is 12 or below
        SlideCase{"up, corner blocked, 12 slides", 0, 0, 1, 0, {{1, -1}}, 12, 0, 11, 0, Facing::Left},
        SlideCase{"up, corner blocked, 13 does not", 0, 0, 1, 0, {{1, -1}}, 13, 0, 13, 0, Facing::Up},
        SlideCase{"down, corner blocked, 12 slides", 0, 0, 0, 1, {{1, 1}}, 12, 0, 11, 0, Facing::Left},
        SlideCase{"down, corner blocked, 13 does not", 0, 0, 0, 1, {{1, 1}}, 13, 0, 13, 0, Facing::Down},
        // up / down: slide on right while fineX is above 2
        SlideCase{"up blocked, corner free, 3 slides", 0, 0, 1, 0, {{0, -1}}, 3, 0, 4, 0, Facing::Right},
        SlideCase{"up blocked, corner free, 2 does not", 0, 0, 1, 0, {{0, -1}}, 2, 0, 2, 0, Facing::Up},
        SlideCase{"down blocked, corner free, 3 slides", 0, 0, 0, 1, {{0, 1}}, 3, 0, 4, 0, Facing::Right},
        SlideCase{"down blocked, corner free, 2 does not", 0, 0, 0, 1, {{0, 1}}, 2, 0, 2, 0, Facing::Down}),
    [](const auto& tc) { return caseName(tc.param.what); });

TEST(Slides, SlideBackEndsOnTheRowThenWalksOn) {
  MoveFixture f;
  f.block(-1, 1);
  f.s().fineY = 5;
  f.s().facing = Facing::Left;
  f.hold(1, 0, 0, 0);
  for (int pass = 0; pass < 5; ++pass) movePlayer(*f.game);
  EXPECT_EQ(f.s().fineY, 0);
  EXPECT_EQ(f.s().facing, Facing::Up) << "landing exactly on 0 keeps the slide's facing";
  movePlayer(*f.game);
  EXPECT_EQ(f.s().viewX, 99);
  EXPECT_EQ(f.s().fineX, 15);
}

TEST(Slides, SlideOnOvershootsIntoTheNextRowWithTheKeysFacing) {
  MoveFixture f;
  f.block(-1, 0);
  f.s().speed = 2;
  f.s().fineY = 15;
  f.s().facing = Facing::Left;
  f.hold(1, 0, 0, 0);
  movePlayer(*f.game);
  // A slide that stays within the row turns him Down; this one crosses at 15 + 2, drops the
  // remainder and keeps Left.
  EXPECT_EQ(f.s().fineY, 0);
  EXPECT_EQ(f.s().viewY, 101);
  EXPECT_EQ(f.s().facing, Facing::Left);
}

TEST(Slides, DiagonalNeverEntersABlockedCorner) {
  MoveFixture f;
  f.block(1, 1);
  f.s().facing = Facing::Down;
  // By the table's rules, a pixel gained by one key puts the hero beside the rock, and the other
  // key's slide takes it back, so each pass nets zero.
  f.hold(0, 1, 0, 1);
  for (int pass = 0; pass < 10; ++pass) {
    movePlayer(*f.game);
    ASSERT_EQ(f.s().fineX, 0);
    ASSERT_EQ(f.s().fineY, 0);
  }
  EXPECT_EQ(f.s().viewX, 100);
  EXPECT_EQ(f.s().viewY, 100);
}

TEST(WalkAnimation, FrameChangesAfterSevenSevenAndEightPasses) {
  for (const uint16_t speed : {1, 2}) {
    MoveFixture f;
    f.block(-1, 0);
    f.s().speed = speed;
    f.hold(1, 0, 255, 255);
    std::vector<int> changes;
    uint16_t phase = f.s().walkPhase;
    // One round takes 7 + 7 + 8 = 22 passes, and the four changes needed are over by pass 27, well
    // inside 66.
    for (int pass = 1; pass <= 66; ++pass) {
      movePlayer(*f.game);
      if (f.s().walkPhase != phase) {
        changes.push_back(pass);
        phase = f.s().walkPhase;
      }
    }
    EXPECT_EQ(f.s().viewX, 100) << "held against the wall, the hero does not move";
    // Stops the test before changes[3] could be read out of range.
    ASSERT_GE(changes.size(), 4u);
    // Counter values 5, 12, 19 (speed 1) or 3, 10, 17 (speed 2), counted from 0.
    const int first = speed == 1 ? 5 : 3;
    EXPECT_EQ(changes[0], first);
    EXPECT_EQ(changes[1] - changes[0], 7);
    EXPECT_EQ(changes[2] - changes[1], 7);
    EXPECT_EQ(changes[3] - changes[2], 8);
  }
}

TEST(WalkAnimation, RunsOncePerPassAndClearsStanding) {
  MoveFixture f;
  f.s().standing = 1;
  f.hold(1, 0, 1, 0);
  movePlayer(*f.game);
  EXPECT_EQ(f.s().walkCounter, 1) << "both parts ran, the animation once";
  EXPECT_EQ(f.s().standing, 0);
  f.hold(0, 0, 0, 0);
  // Set again because the first pass cleared it; a pass without keys must leave it alone.
  f.s().standing = 1;
  movePlayer(*f.game);
  EXPECT_EQ(f.s().walkCounter, 1) << "no key held: no step runs";
  EXPECT_EQ(f.s().standing, 1);
}

TEST(Movement, ShipFollowsThePlayerTileAcrossTheSeam) {
  MoveFixture f;
  f.s().onShip = 1;
  f.s().viewX = 225;
  f.s().viewY = 147;
  movePlayer(*f.game);
  // The hero's tile is the view plus (10, 6): 225 + 10 - 230 = 5 and 147 + 6 - 150 = 3. The test
  // sets no key, so the ship's position is written without a step.
  EXPECT_EQ(f.s().shipX, 5);
  EXPECT_EQ(f.s().shipY, 3);
}

}  // namespace
}  // namespace isles::test
