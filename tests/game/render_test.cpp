// SPDX-License-Identifier: MIT
// The map view, frame composition, the hero, the overlays and the text.
#include "game/render/render.h"

#include <gtest/gtest.h>

#include <tuple>

#include "game/screens/screens.h"
#include "game/world/world.h"
#include "support/fixture.h"
#include "support/map_reference.h"

namespace isles::test {
namespace {

// Draws into a fixture game's back buffer and reads pixels back: the scrolled map against a second
// drawing routine, then the hero, hearts, darkness, text and message box, besides the screen shake
// and the two prompts that wait for keys. Fixture graphics are painted with known values, so one
// pixel tells which tile, sprite or letter was drawn. Where a test asks whether something was left
// alone, it fills the buffer first with a value that would show the difference. The prompts are
// given their keys before the call, since it does not return until the answer has come.
void enterPatternMap(GameFixture& f) {
  f.s().arrivalX = 10;
  f.s().arrivalY = 6;
  loadArea(*f.game, {Bank::MapBank, f.data.worldMapOffset});
}

struct ViewCase {
  uint16_t width, height, viewX, viewY, fineX, fineY;
};

void PrintTo(const ViewCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " map, view (" << c.viewX << ", " << c.viewY << ") + (" << c.fineX << ", "
      << c.fineY << ")";
}

class DrawMapMatchesReference : public ::testing::TestWithParam<ViewCase> {};

TEST_P(DrawMapMatchesReference, PixelForPixel) {
  const ViewCase c = GetParam();
  GameFixture f(patternWorld(c.width, c.height));
  enterPatternMap(f);
  patternTiles(*f.game);
  f.s().viewX = c.viewX;
  f.s().viewY = c.viewY;
  f.s().fineX = c.fineX;
  f.s().fineY = c.fineY;
  Frame expected{};
  drawMapReference(*f.game, expected);
  // drawMap itself, and each width of store this processor runs.
  f.game->backBuffer.fill(0xAB);
  drawMap(*f.game);
  // A copy, since the loop below draws over the same buffer. Both start from 0xAB, so comparing
  // whole frames also covers the rows below the view.
  const Frame drawn = f.game->backBuffer;
  for (const MapStores stores : availableMapStores()) {
    SCOPED_TRACE(stores == MapStores::Wide ? "wide stores" : "16-byte stores");
    f.game->backBuffer.fill(0xAB);
    drawMapWithin(*f.game, MapView, stores);
    ASSERT_EQ(f.game->backBuffer, drawn);
  }
  // 192 rows of 320 pixels are the view's 12 by 20 tiles. The first wrong pixel ends the test, and
  // the message gives its column and row.
  for (uint32_t i = 0; i < 192 * 320; ++i) {
    ASSERT_EQ(drawn[i], expected[i]) << "pixel " << i % 320 << "," << i / 320;
  }
  // The eight rows below the view are never drawn.
  for (uint32_t i = 192 * 320; i < FrameSize; ++i) ASSERT_EQ(drawn[i], 0xAB);
}

// The view spans 20 by 12 tiles, plus one more on an axis whose offset is not 0. At (210, 138)
// with offset 0 it ends exactly at the map's edge, 210 + 20 = 230; at (211, 139) it crosses. The
// 20 by 12 map fills the view once, so an offset shows its starting column or row again at the far
// side; 21 by 13 just holds the extra tile.
INSTANTIATE_TEST_SUITE_P(Views, DrawMapMatchesReference,
                         ::testing::Values(ViewCase{230, 150, 0, 0, 0, 0}, ViewCase{230, 150, 101, 106, 0, 0},
                                           ViewCase{230, 150, 229, 0, 15, 0}, ViewCase{230, 150, 0, 149, 0, 15},
                                           ViewCase{230, 150, 229, 149, 15, 15}, ViewCase{230, 150, 220, 140, 7, 9},
                                           ViewCase{230, 150, 211, 139, 1, 1}, ViewCase{230, 150, 210, 138, 0, 0},
                                           ViewCase{20, 12, 0, 0, 5, 3}, ViewCase{20, 12, 19, 11, 15, 15},
                                           ViewCase{20, 12, 7, 4, 0, 8}, ViewCase{21, 13, 20, 12, 1, 14},
                                           ViewCase{60, 20, 45, 15, 8, 8}),
                         [](const auto& tc) {
                           const ViewCase& c = tc.param;
                           return "map" + std::to_string(c.width) + "x" + std::to_string(c.height) + "_view" +
                                  std::to_string(c.viewX) + "_" + std::to_string(c.viewY) + "_fine" +
                                  std::to_string(c.fineX) + "_" + std::to_string(c.fineY);
                         });

TEST(DrawMap, EveryFineOffsetAcrossTheSeams) {
  GameFixture f(patternWorld(230, 150));
  enterPatternMap(f);
  patternTiles(*f.game);
  for (uint16_t fine = 0; fine < 16; ++fine) {
    for (const auto& [vx, vy] : {std::pair{225, 145}, std::pair{0, 0}, std::pair{229, 149}}) {
      f.s().viewX = static_cast<uint16_t>(vx);
      f.s().viewY = static_cast<uint16_t>(vy);
      f.s().fineX = fine;
      // fineX runs up while fineY runs down, so both take all 16 values in 16 draws per view
      // instead of 256.
      f.s().fineY = static_cast<uint16_t>(15 - fine);
      Frame expected{};
      drawMapReference(*f.game, expected);
      drawMap(*f.game);
      ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + 192 * 320, f.game->backBuffer.begin()))
          << "fine " << fine << " view " << vx << "," << vy;
    }
  }
}

TEST(DrawMap, TwentyWideMapShowsTheSameColumnAtBothEdges) {
  GameFixture f(patternWorld(20, 12));
  enterPatternMap(f);
  f.s().viewX = 3;
  f.s().viewY = 0;
  // The 320 columns are then 16 - 6 = 10 pixels of map column 3, 19 whole tiles and 6 pixels more.
  f.s().fineX = 6;
  f.s().fineY = 0;
  drawMap(*f.game);
  // Left segment: tile columns 6..15 of map column 3; right segment: columns 0..5 of the
  // same map column, since 3 + 20 wraps to 3.
  const uint8_t tile = static_cast<uint8_t>((3 * 7) % 240);
  EXPECT_EQ(f.back(0, 0), tile);
  EXPECT_EQ(f.back(319, 0), tile);
}

// ---- the hero ----

struct SpriteCase {
  const char* what;
  uint16_t onShip;
  uint8_t battleMode, lastScancode;
  Facing facing;
  uint16_t standing, walkPhase;
  uint8_t expected;  // the value the fixture's chosen sprite is painted with
};

void PrintTo(const SpriteCase& c, std::ostream* os) { *os << c.what; }

class DrawPlayerChoice : public ::testing::TestWithParam<SpriteCase> {};

TEST_P(DrawPlayerChoice, PicksTheSprite) {
  const SpriteCase c = GetParam();
  GameFixture f;
  GameState& s = f.s();
  s.onShip = c.onShip;
  s.battleMode = c.battleMode;
  s.lastScancode = c.lastScancode;
  s.facing = c.facing;
  s.standing = c.standing;
  s.walkPhase = c.walkPhase;
  drawPlayer(*f.game);
  // The sprite covers (160, 92) to (175, 107). Its first pixel is transparent, so the choice is
  // read one pixel in, and (176, 107) shows that it stops after 16 columns.
  EXPECT_EQ(f.back(161, 93), c.expected) << c.what;
  EXPECT_EQ(f.back(160, 92), 0) << "the transparent pixel is skipped";
  EXPECT_EQ(f.back(175, 107), c.expected);
  EXPECT_EQ(f.back(176, 107), 0);
}

// Walk frames come in pairs: 2 * direction + phase, with Up, Down, Left, Right as 0 to 3, so
// walking down in phase 1 is 2 * 1 + 1 = 3. Standing ignores the phase: up and down have idle
// sprites, left and right take the first of their pair. The ship wins over the swing, even with
// Space held in battle.
INSTANTIATE_TEST_SUITE_P(
    Frames, DrawPlayerChoice,
    ::testing::Values(SpriteCase{"ship in battle", 1, 1, 0x39, Facing::Right, 0, 0, ShipValue},
                      SpriteCase{"idle up", 0, 0, 0, Facing::Up, 1, 1, IdleFrameValue + 0},
                      SpriteCase{"idle down", 0, 0, 0, Facing::Down, 1, 0, IdleFrameValue + 1},
                      SpriteCase{"standing left", 0, 0, 0, Facing::Left, 1, 1, WalkFrameValue + 4},
                      SpriteCase{"standing right", 0, 0, 0, Facing::Right, 1, 1, WalkFrameValue + 6},
                      SpriteCase{"walking up, phase 1", 0, 0, 0, Facing::Up, 0, 1, WalkFrameValue + 1},
                      SpriteCase{"walking right, phase 0", 0, 0, 0, Facing::Right, 0, 0, WalkFrameValue + 6},
                      SpriteCase{"swing facing left", 0, 1, 0x39, Facing::Left, 1, 0, AttackFrameValue + 2},
                      SpriteCase{"space outside battle", 0, 0, 0x39, Facing::Down, 0, 1, WalkFrameValue + 3}),
    [](const auto& tc) { return caseName(tc.param.what); });

TEST(DrawPlayer, SwingShowsSevenAttackFramesThenUsesTheKeyUp) {
  GameFixture f;
  GameState& s = f.s();
  s.battleMode = 1;
  s.facing = Facing::Right;
  s.standing = 1;
  s.lastScancode = 0x39;
  for (int frame = 0; frame < 7; ++frame) {
    drawPlayer(*f.game);
    EXPECT_EQ(f.back(161, 93), AttackFrameValue + 3) << frame;
  }
  // The eighth draw ends the swing: it shows the standing sprite, clears the key so that another
  // swing needs a new Space, and leaves the counter at 0.
  drawPlayer(*f.game);
  EXPECT_EQ(f.back(161, 93), WalkFrameValue + 6);
  EXPECT_EQ(s.lastScancode, 0);
  EXPECT_EQ(s.swingCounter, 0);
}

TEST(DrawPlayer, InterruptedSwingResumesFromItsCount) {
  GameFixture f;
  GameState& s = f.s();
  s.battleMode = 1;
  s.facing = Facing::Up;
  s.standing = 1;
  s.lastScancode = 0x39;
  for (int frame = 0; frame < 3; ++frame) drawPlayer(*f.game);
  s.lastScancode = 0x4D;  // an arrow key stops the swing
  drawPlayer(*f.game);
  // This fits a count running down from 8: 8 - 3 = 5, with the arrow key's draw leaving it alone.
  // Four more attack frames make seven, and the draw after them ends the swing.
  EXPECT_EQ(s.swingCounter, 5);
  s.lastScancode = 0x39;
  for (int frame = 0; frame < 4; ++frame) {
    drawPlayer(*f.game);
    EXPECT_EQ(f.back(161, 93), AttackFrameValue + 0) << frame;
  }
  drawPlayer(*f.game);
  EXPECT_EQ(f.back(161, 93), IdleFrameValue + 0);
  EXPECT_EQ(s.lastScancode, 0);
}

// ---- overlays ----

TEST(DrawHearts, ColumnsAndColours) {
  GameFixture f;
  f.s().health = 2;
  f.s().maxHealth = 4;
  drawHearts(*f.game);
  for (unsigned i = 0; i < 4; ++i) {
    const unsigned column = 3 + 13 * i;
    EXPECT_EQ(f.back(column, 2), 0) << "the corner is transparent";
    EXPECT_EQ(f.back(column + 5, 6), i < 2 ? 0 + HeartValue : 0) << i;
  }
  // On the black buffer above, an empty heart and one not drawn at all look alike; over 7 they
  // differ.
  f.game->backBuffer.fill(7);
  drawHearts(*f.game);
  EXPECT_EQ(f.back(3 + 13 * 3 + 5, 6), 0) << "an empty heart is a black silhouette";
  EXPECT_EQ(f.back(3 + 13 * 3 + 12, 6), 7) << "the gap column is untouched";
  EXPECT_EQ(f.back(3 + 13 * 4 + 5, 6), 7) << "no fifth heart";
}

TEST(DrawHearts, AtMostTheTwentyFourThatFitTheRow) {
  GameFixture f;
  f.s().health = 255;
  f.s().maxHealth = 1000;
  f.game->backBuffer.fill(7);
  drawHearts(*f.game);
  // The 24th heart starts at 3 + 13 * 23 = 302. A 25th would start at 315 and run past column 319
  // into the next row, which the last two checks look for.
  EXPECT_EQ(f.back(3 + 13 * 23 + 5, 6), HeartValue);
  EXPECT_EQ(f.back(3 + 13 * 23 + 11, 10), HeartValue);  // the 24th ends at column 313
  EXPECT_EQ(f.back(316, 6), 7);
  EXPECT_EQ(f.back(0, 12), 7) << "nothing wraps into the next row";
}

TEST(DrawDarkness, BlackOutsideTheWindowMaskInside) {
  GameFixture f;
  f.game->backBuffer.fill(9);
  drawDarkness(*f.game);
  EXPECT_EQ(f.back(131, 100), 0);
  EXPECT_EQ(f.back(205, 100), 0);
  EXPECT_EQ(f.back(168, 67), 0);
  EXPECT_EQ(f.back(168, 140), 0);
  // Lit pixels keep what the buffer held, so the scene has to be drawn before the darkness.
  EXPECT_EQ(f.back(168, 104), 9) << "the centre of the disc is lit";
  EXPECT_EQ(f.back(132, 68), 0) << "the window's corner is outside the disc";
  EXPECT_EQ(f.back(0, 0), 0);
}

TEST(ShakeScreen, MovesTheStartAddressAndPutsItBack) {
  GameFixture f;
  f.boot();
  uint16_t during = 0;
  shakeScreen(*f.game);
  during = f.pc->startAddress();
  EXPECT_EQ(during, 0);
  // Drive the first half by hand to see the moved start address.
  f.pc->out(0x3D4, 0x0D);
  // On the VGA, CRT controller register 0x0D holds the low byte of the start address and 0x0C the
  // high byte: 0x01 * 256 + 0x40 = 320.
  f.pc->out(0x3D5, 0x40);
  f.pc->out(0x3D4, 0x0C);
  f.pc->out(0x3D5, 0x01);
  EXPECT_EQ(f.pc->startAddress(), 320);
  const uint64_t before = f.nextFrame();
  // Starting from 320, the 0 afterwards has to come from shakeScreen itself.
  shakeScreen(*f.game);
  EXPECT_EQ(f.pc->startAddress(), 0);
  EXPECT_EQ(f.nextFrame() - before, 2u) << "one shake lasts two refreshes";
}

// ---- text ----

TEST(DrawText, PositionsAndLineBreaks) {
  GameFixture f;
  drawText(*f.game, gameText(" YOU CAN USE THIS SPELL IN BATTLE MODE\rONLY$"));
  EXPECT_EQ(f.back(15, 137), 'Y') << "after the leading space";
  EXPECT_EQ(f.back(16, 138), GlyphInk);
  EXPECT_EQ(f.back(7 + 8 * 37, 137), 'E') << "the 38th character";
  EXPECT_EQ(f.back(7, 148), 'O');
  EXPECT_EQ(f.back(7 + 8 * 3, 148), 'Y');
}

TEST(DrawText, TwoCarriageReturnsLeaveAnEmptyLine) {
  GameFixture f;
  drawText(*f.game, gameText("A\r\rB$"));
  EXPECT_EQ(f.back(7, 137), 'A');
  EXPECT_EQ(f.back(7, 148), 0);
  EXPECT_EQ(f.back(7, 159), 'B');
}

TEST(DrawText, CodesWithoutAGlyphDrawABlankCell) {
  GameFixture f;
  f.game->backBuffer.fill(7);
  // Raw bytes, as a C string would end at the leading 0.
  const uint8_t text[] = {0, ',', '.', 200, 'A', '$'};
  drawText(*f.game, text);
  // Each of these codes clears 7 by 8 pixels and still moves on 8 columns, which puts the A in
  // fifth place.
  for (unsigned k = 0; k < 4; ++k) {
    EXPECT_EQ(f.back(7 + 8 * k, 137), 0) << k;
    EXPECT_EQ(f.back(7 + 8 * k + 6, 144), 0) << k;
    EXPECT_EQ(f.back(7 + 8 * k + 7, 137), 7) << "the eighth column is not touched";
  }
  EXPECT_EQ(f.back(7 + 8 * 4, 137), 'A');
}

TEST(DrawText, ALongLineRunsOnIntoTheNextRowButNotPastTheFrame) {
  GameFixture f;
  std::string line(45, 'Z');
  line += '$';
  drawText(*f.game, gameText(line.c_str()));
  // Character 39 starts at column 319 and runs on into column 0..5 of the next pixel row.
  EXPECT_EQ(f.back(319, 137), 'Z');
  EXPECT_EQ(f.back(0, 138), 0);
  // A text far down the buffer is cut at its end instead of writing past it.
  std::string many;
  // Nine line breaks lead to row 137 + 9 * 11 = 236, below the frame's 200 rows, so nothing at all
  // may be written.
  for (int i = 0; i < 9; ++i) many += "\r";
  many += "ZZZZ$";
  f.game->backBuffer.fill(7);
  drawText(*f.game, gameText(many.c_str()));
  EXPECT_TRUE(std::all_of(f.game->backBuffer.begin(), f.game->backBuffer.end(), [](uint8_t p) { return p == 7; }));
}

TEST(DrawMessageBox, OutlineAndInterior) {
  GameFixture f;
  f.game->backBuffer.fill(7);
  drawMessageBox(*f.game);
  // The box takes columns 4 to 317 and rows 134 to 183. From the text's origin that leaves room
  // for 38 characters, a 39th touching the border at column 317, and for four lines, at rows 137,
  // 148, 159 and 170.
  EXPECT_EQ(f.back(4, 134), 255);
  EXPECT_EQ(f.back(317, 183), 255);
  EXPECT_EQ(f.back(4, 160), 255);
  EXPECT_EQ(f.back(317, 160), 255);
  EXPECT_EQ(f.back(5, 135), 0);
  EXPECT_EQ(f.back(316, 182), 0);
  EXPECT_EQ(f.back(3, 160), 7);
  EXPECT_EQ(f.back(318, 160), 7);
  EXPECT_EQ(f.back(100, 133), 7);
  EXPECT_EQ(f.back(100, 184), 7);
}

TEST(ShowMessage, EndsOnTheSpacePressAndShowsAtLeastOnce) {
  GameFixture f;
  f.boot();
  // A Space already pending ends the message after its first frame. It has to be cleared, or it
  // would end the next message too.
  f.s().lastScancode = 0x39;
  const uint64_t before = f.nextFrame();
  showMessage(*f.game, gameText("HI$"));
  EXPECT_EQ(f.nextFrame() - before, 1u);
  EXPECT_EQ(f.s().lastScancode, 0);
  EXPECT_EQ(f.shown(7, 137), 'H');

  f.press(key::Space, 5);
  const uint64_t start = f.nextFrame();
  showMessage(*f.game, gameText("AGAIN$"));
  EXPECT_GE(f.nextFrame() - start, 5u);
  EXPECT_EQ(f.s().lastScancode, 0);
}

TEST(ShowMessage, NeverOpensTheInventory) {
  GameFixture f;
  f.boot();
  f.s().inventory[9] = 10;
  f.tap(key::I, 1);
  f.press(key::Space, 4);
  showMessage(*f.game, gameText("X$"));
  EXPECT_EQ(f.s().inventoryOpen, 1) << "the flag is toggled, but the screen did not run";
  EXPECT_EQ(f.s().inventory[9], 10);
}

struct AnswerCase {
  // A release code is the press code plus 0x80: 0x2C gives 0xAC and 0x31 gives 0xB1.
  std::vector<uint8_t> bytes;
  uint8_t expected;
};

TEST(AskYesNo, AnswersOnlyOnTheReleaseOfZOrN) {
  const std::vector<AnswerCase> cases = {
      {{0x2C, 0xAC}, 255},              // Z pressed, then released
      {{0x31, 0xB1}, 0},                // N
      {{0x2C, 0x31, 0x1E, 0xB1}, 0},    // presses do nothing, the N release answers
      {{0x15, 0x95, 0x2C, 0xAC}, 255},  // other keys do nothing
  };
  for (const AnswerCase& c : cases) {
    GameFixture f;
    f.boot();
    f.s().quitRequested = 1;
    uint64_t delay = 2;
    for (const uint8_t b : c.bytes) f.byte(b, delay++);
    EXPECT_EQ(askYesNo(*f.game, gameText("     DO YOU REALLY WANT TO QUIT?$")), c.expected);
    EXPECT_EQ(f.s().quitRequested, 0);
    // Unlike showMessage, the answering code is left in lastScancode.
    EXPECT_EQ(f.s().lastScancode, c.bytes.back());
  }
}

}  // namespace
}  // namespace isles::test
