// SPDX-License-Identifier: MIT
// The frame's short ways against the plain sequence they stand for: the whole frame
// cleared, the whole map drawn (by the wrap formula), the hero, the darkness as it is
// defined (black outside its window, the mask ANDed in inside), then the screen's
// overlays. Over fine offsets, the map's wrap seams, light and dark areas, the loops that
// compose frames (the ordinary frame, the inventory, the question, the message, a
// conversation, a pushed block, the battle arena), from a back buffer full of noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/battle/battle.h"
#include "game/interact/interact.h"
#include "game/inventory/inventory.h"
#include "game/render/render.h"
#include "game/screens/screens.h"
#include "game/world/world.h"
#include "support/fixture.h"
#include "support/map_reference.h"

namespace isles::test {
namespace {

void fillNoise(Frame& f, uint32_t seed) {
  for (uint8_t& b : f) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
}

// A mask of many values, not only 0 and 255, so that the AND shows.
void patternMask(DataBlocks& d) {
  for (size_t i = 0; i < d.darknessMask.size(); ++i) d.darknessMask[i] = static_cast<uint8_t>(i * 73 + i / 73);
}

// The darkness by its definition.
void darkenByDefinition(Frame& f, const DataBlocks& d) {
  Frame out{};
  for (uint32_t r = 0; r < LitWindow.height; ++r) {
    for (uint32_t c = 0; c < LitWindow.width; ++c) {
      const size_t at = (LitWindow.top + r) * ScreenWidth + LitWindow.left + c;
      out[at] = static_cast<uint8_t>(f[at] & d.darknessMask[r * LitWindow.width + c]);
    }
  }
  f = out;
}

// The plain sequence up to the overlays, on the back buffer.
void drawPlainView(Game& g, bool darkness) {
  clearFrame(g.backBuffer);
  drawMapReference(g, g.backBuffer);
  drawPlayer(g);
  if (darkness) darkenByDefinition(g.backBuffer, g.data);
}

// "" when the frames agree, else the first pixel where they do not.
std::string firstDifference(const Frame& got, const Frame& want) {
  if (got == want) return "";
  for (size_t i = 0; i < FrameSize; ++i) {
    if (got[i] != want[i]) {
      return "pixel (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + "): " + std::to_string(got[i]) +
             ", plain " + std::to_string(want[i]);
    }
  }
  return "";
}

void setView(GameState& s, uint16_t viewX, uint16_t viewY, uint16_t fineX, uint16_t fineY) {
  s.viewX = viewX;
  s.viewY = viewY;
  s.fineX = fineX;
  s.fineY = fineY;
}

void enterPatternMap(GameFixture& f) {
  f.s().arrivalX = 10;
  f.s().arrivalY = 6;
  loadArea(*f.game, {Bank::MapBank, f.data.worldMapOffset});
  patternTiles(*f.game);
}

// ---- the map within a rectangle, the darkness, the view ----

struct MapCase {
  uint16_t width, height, viewX, viewY;
};

std::string mapCaseName(const MapCase& c) {
  return "map" + std::to_string(c.width) + "x" + std::to_string(c.height) + "_view" + std::to_string(c.viewX) + "_" +
         std::to_string(c.viewY);
}
void PrintTo(const MapCase& c, std::ostream* os) { *os << mapCaseName(c); }

// Views at the map's seams (the right and bottom edges cross the view), on the smallest maps
// (the view wraps onto its own first column and row) and in the middle.
const MapCase MapCases[] = {{230, 150, 101, 106}, {230, 150, 0, 0}, {230, 150, 225, 145},
                            {230, 150, 229, 149}, {20, 12, 19, 11}, {21, 13, 7, 5}};
// Every fine offset across, a few down, each of the view's rows at a tile edge or not.
const uint16_t FineRows[] = {0, 1, 9, 15};

class FramePathsOnMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(FramePathsOnMaps, DrawMapWithinDrawsTheMapsPixelsInsideAndNothingOutside) {
  const MapCase c = GetParam();
  GameFixture f(patternWorld(c.width, c.height));
  enterPatternMap(f);
  const ScreenRect rects[] = {MapView,          LitWindow,        {0, 0, 1, 1},      {319, 191, 1, 1}, {5, 3, 7, 150},
                              {17, 0, 16, 192}, {0, 100, 320, 1}, {300, 0, 20, 192}, {1, 1, 318, 190}, {8, 8, 16, 16},
                              {0, 0, 15, 192},  {9, 40, 30, 9},   {16, 16, 32, 32},  {40, 40, 0, 10},  {40, 40, 10, 0}};
  for (uint16_t fineX = 0; fineX < 16; ++fineX) {
    for (const uint16_t fineY : FineRows) {
      setView(f.s(), c.viewX, c.viewY, fineX, fineY);
      Frame reference{};
      drawMapReference(*f.game, reference);
      for (const ScreenRect& r : rects) {
        Frame expected;
        expected.fill(0xAB);
        for (uint32_t y = r.top; y < r.top + r.height; ++y) {
          const size_t row = y * ScreenWidth + r.left;
          std::copy_n(reference.begin() + static_cast<std::ptrdiff_t>(row), r.width,
                      expected.begin() + static_cast<std::ptrdiff_t>(row));
        }
        for (const MapStores stores : availableMapStores()) {
          f.game->backBuffer.fill(0xAB);
          drawMapWithin(*f.game, r, stores);
          ASSERT_EQ(firstDifference(f.game->backBuffer, expected), "")
              << "fine " << fineX << "," << fineY << ", rectangle " << r.left << "," << r.top << " " << r.width << "x"
              << r.height << (stores == MapStores::Wide ? ", wide stores" : ", 16-byte stores");
        }
      }
    }
  }
}

TEST_P(FramePathsOnMaps, TheViewIsThePlainSequenceInLightAndDarkAreas) {
  const MapCase c = GetParam();
  GameFixture f(patternWorld(c.width, c.height));
  patternMask(f.data);
  enterPatternMap(f);
  for (const bool dark : {false, true}) {
    f.data.darkAreaFlags[0] = dark ? 1 : 0;
    for (uint16_t fineX = 0; fineX < 16; ++fineX) {
      for (const uint16_t fineY : FineRows) {
        setView(f.s(), c.viewX, c.viewY, fineX, fineY);
        fillNoise(f.game->backBuffer, fineX * 16u + fineY);
        drawPlainView(*f.game, dark);
        const Frame plain = f.game->backBuffer;
        // What the last frame left in the buffer.
        fillNoise(f.game->backBuffer, 7u + fineX);
        drawView(*f.game);
        ASSERT_EQ(firstDifference(f.game->backBuffer, plain), "")
            << (dark ? "dark" : "light") << ", fine " << fineX << "," << fineY;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Views, FramePathsOnMaps, ::testing::ValuesIn(MapCases),
                         [](const auto& tc) { return mapCaseName(tc.param); });

TEST(FramePaths, ClearBelowMapClearsTheEightRowsUnderTheViewOnly) {
  Frame f;
  fillNoise(f, 3);
  const Frame before = f;
  clearBelowMap(f);
  for (size_t i = 0; i < FrameSize; ++i) ASSERT_EQ(f[i], i >= 192 * 320 ? 0 : before[i]) << "byte " << i;
}

TEST(FramePaths, DrawDarknessIsItsDefinition) {
  GameFixture f;
  patternMask(f.data);
  for (const uint32_t seed : {1u, 2u, 3u}) {
    fillNoise(f.game->backBuffer, seed);
    Frame plain = f.game->backBuffer;
    darkenByDefinition(plain, f.data);
    drawDarkness(*f.game);
    ASSERT_EQ(firstDifference(f.game->backBuffer, plain), "") << "seed " << seed;
  }
}

// The hero and the hearts, drawn with selects instead of branches, against drawing them
// pixel by pixel.
TEST(FramePaths, TheHeroIsItsSpriteOverTheFrameTransparencyLeftOut) {
  GameFixture f;
  // Standing and facing down, the hero is the second idle frame: a pattern with holes.
  uint8_t* sprite = f.data.playerIdleFrames.data() + 256;
  for (int p = 0; p < 256; ++p) sprite[p] = p % 5 == 0 ? 255 : static_cast<uint8_t>(p);
  f.s().standing = 1;
  f.s().facing = Facing::Down;
  fillNoise(f.game->backBuffer, 11);
  Frame plain = f.game->backBuffer;
  for (uint32_t r = 0; r < 16; ++r) {
    for (uint32_t c = 0; c < 16; ++c) {
      if (sprite[r * 16 + c] != 255) plain[(92 + r) * ScreenWidth + 160 + c] = sprite[r * 16 + c];
    }
  }
  drawPlayer(*f.game);
  EXPECT_EQ(firstDifference(f.game->backBuffer, plain), "");
}

TEST(FramePaths, TheHeartsAreTheIconFullOrBlackOverTheFrame) {
  GameFixture f;
  for (size_t p = 0; p < f.data.heartIcon.size(); ++p)
    f.data.heartIcon[p] = p % 7 == 0 ? 255 : static_cast<uint8_t>(p + 1);
  const struct { uint16_t health, maxHealth; } cases[] = {{0, 0}, {2, 4}, {4, 4}, {0, 3}, {30, 30}, {5, 1000}};
  for (const auto& c : cases) {
    f.s().health = c.health;
    f.s().maxHealth = c.maxHealth;
    fillNoise(f.game->backBuffer, c.health + 100u * c.maxHealth);
    Frame plain = f.game->backBuffer;
    for (uint32_t i = 0; i < std::min<uint32_t>(c.maxHealth, 24); ++i) {
      for (uint32_t r = 0; r < 10; ++r) {
        for (uint32_t col = 0; col < 12; ++col) {
          const uint8_t pixel = f.data.heartIcon[r * 12 + col];
          if (pixel != 255) plain[(2 + r) * ScreenWidth + 3 + 13 * i + col] = i < c.health ? pixel : 0;
        }
      }
    }
    drawHearts(*f.game);
    EXPECT_EQ(firstDifference(f.game->backBuffer, plain), "") << c.health << " of " << c.maxHealth;
  }
}

// ---- the loops that compose frames ----

// At every retrace while `run` goes (one for each frame presented: presentFrame waits for
// it, the frame whole in the back buffer), the frame about to be presented is the plain
// sequence's, from the state it was composed in: `expected` draws it, from the plain view
// on. Frames for which `checked` is false are left out. The back buffer and the state are
// put back after each look. Returns how many frames were compared.
size_t expectPlainFrames(GameFixture& f, const std::function<void(Game&)>& expected, const std::function<void()>& run,
                         const std::string& what, const std::function<bool(const GameState&)>& checked = {}) {
  size_t compared = 0;
  std::string failure;
  f.host.onRetrace = [&](Pc&, uint64_t frame) {
    Game& g = *f.game;
    if ((checked && !checked(g.s)) || !failure.empty()) return;
    const Frame composed = g.backBuffer;
    const GameState state = g.s;
    expected(g);
    const std::string difference = firstDifference(composed, g.backBuffer);
    if (!difference.empty()) failure = "retrace " + std::to_string(frame) + ", " + difference;
    g.backBuffer = composed;
    g.s = state;
    ++compared;
  };
  run();
  f.host.onRetrace = nullptr;
  EXPECT_EQ(failure, "") << what;
  EXPECT_GT(compared, 0u) << what << ": no frame was compared";
  return compared;
}

void enterArea(GameFixture& f, uint16_t area, uint16_t x, uint16_t y) {
  f.s().arrivalX = x;
  f.s().arrivalY = y;
  f.s().currentArea = area;
  loadArea(*f.game, {Bank::MapBank, area == 0 ? f.data.worldMapOffset : f.data.areaTable[area]});
}

struct LoopCase {
  const char* name;
  bool dark;
  uint16_t viewX, viewY, fineX, fineY;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

const LoopCase LoopCases[] = {
    {"light, fine 0 0", false, 101, 106, 0, 0},
    {"light, fine 7 9, across the seams", false, 225, 145, 7, 9},
    {"dark, fine 0 0", true, 101, 106, 0, 0},
    {"dark, fine 7 9", true, 101, 106, 7, 9},
    {"dark, fine 15 1, across the seams", true, 229, 149, 15, 1},
};

// A booted game on the pattern world, dark or not, at the case's view.
std::unique_ptr<GameFixture> bootedOnPattern(const LoopCase& c) {
  FixtureWorld w = patternWorld(230, 150);
  w.darkAreaFlags[0] = c.dark ? 1 : 0;
  auto f = std::make_unique<GameFixture>(w);
  patternMask(f->data);
  f->boot();
  patternTiles(*f->game);
  setView(f->s(), c.viewX, c.viewY, c.fineX, c.fineY);
  return f;
}

class FramePathsInLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(FramePathsInLoops, TheOrdinaryFrame) {
  const LoopCase c = GetParam();
  const auto f = bootedOnPattern(c);
  expectPlainFrames(
      *f,
      [&](Game& g) {
        drawPlainView(g, c.dark);
        drawHearts(g);
      },
      [&] { composeFrame(*f->game); }, c.name);
}

TEST_P(FramePathsInLoops, TheInventoryOpenInTheOrdinaryFrame) {
  const LoopCase c = GetParam();
  const auto f = bootedOnPattern(c);
  for (uint8_t k = 1; k <= 6; ++k) f->s().inventory[k - 1] = k;
  f->s().lastScancode = 0;
  f->s().inventoryOpen = 1;
  f->press(key::Down, 2, true);
  f->release(key::Down, 3, true);
  // Stopped while the screen is still open.
  f->host.endFrame = f->nextFrame() + 8;
  expectPlainFrames(
      *f,
      [&](Game& g) {
        drawPlainView(g, c.dark);
        drawInventory(g);
        drawHearts(g);
      },
      [&] { EXPECT_THROW(composeFrame(*f->game), RunEnded); }, c.name);
}

TEST_P(FramePathsInLoops, TheQuestion) {
  const LoopCase c = GetParam();
  const auto f = bootedOnPattern(c);
  const uint8_t* const question = gameText("     DO YOU REALLY WANT TO QUIT?$");
  f->byte(0x2C, 3);
  f->byte(0xAC, 4);
  expectPlainFrames(
      *f,
      [&](Game& g) {
        drawPlainView(g, c.dark);
        drawMessageBox(g);
        drawText(g, question);
        drawHearts(g);
      },
      [&] { EXPECT_EQ(askYesNo(*f->game, question), 255); }, c.name);
}

TEST_P(FramePathsInLoops, TheMessage) {
  const LoopCase c = GetParam();
  const auto f = bootedOnPattern(c);
  const uint8_t* const text = gameText(" YOU CAN USE THIS SPELL IN BATTLE MODE\rONLY$");
  f->s().lastScancode = 0;
  f->press(key::Space, 4);
  expectPlainFrames(
      *f,
      [&](Game& g) {
        drawPlainView(g, c.dark);
        drawMessageBox(g);
        drawText(g, text);
        drawHearts(g);
      },
      [&] { showMessage(*f->game, text); }, c.name);
}

INSTANTIATE_TEST_SUITE_P(Areas, FramePathsInLoops, ::testing::ValuesIn(LoopCases),
                         [](const auto& tc) { return caseName(tc.param.name); });

class FramePathsInAreas : public ::testing::TestWithParam<bool> {};

std::string lightOrDark(const ::testing::TestParamInfo<bool>& tc) { return tc.param ? "dark" : "light"; }

TEST_P(FramePathsInAreas, AConversation) {
  const bool dark = GetParam();
  FixtureWorld w;
  w.houses[0].characters = {{11, 6, 0, 7}};
  w.darkAreaFlags[1] = dark ? 1 : 0;
  GameFixture f(w);
  patternMask(f.data);
  f.boot();
  enterArea(f, 1, 10, 6);
  patternTiles(*f.game);
  f.s().facing = Facing::Right;
  f.s().fineX = 5;
  f.press(key::Down, 2, true);
  f.release(key::Down, 3, true);
  f.host.endFrame = f.nextFrame() + 10;
  expectPlainFrames(
      f,
      [&](Game& g) {
        drawPlainView(g, dark);
        drawConversation(g);
        drawHearts(g);
      },
      [&] { EXPECT_THROW(runConversation(*f.game), RunEnded); }, "conversation");
}

// The battle loop draws no darkness, whatever the arena's flag says; the inventory opened
// inside it does, as everywhere.
TEST_P(FramePathsInAreas, TheBattleArena) {
  const bool dark = GetParam();
  FixtureWorld w;
  w.darkAreaFlags[ArenaArea] = dark ? 1 : 0;
  GameFixture f(w);
  patternMask(f.data);
  f.boot();
  patternTiles(*f.game);
  f.s().fineX = 3;
  f.s().lastScancode = 0;
  f.press(key::Space, 2);
  f.press(key::Left, 150, true);
  f.tap(key::I, 175);
  f.host.endFrame = f.nextFrame() + 200;
  const size_t compared = expectPlainFrames(
      f,
      [&](Game& g) {
        if (g.s.inventoryOpen == 1) {
          drawPlainView(g, dark);
          drawInventory(g);
        } else {
          drawPlainView(g, false);
          drawMonsters(g);
        }
        drawHearts(g);
      },
      [&] { EXPECT_THROW(startBattle(*f.game), RunEnded); }, "battle",
      // The loop's own frames: not the message before it, nor the fades.
      [](const GameState& s) { return s.battleMode == 1 && s.fadeActive != 1; });
  EXPECT_GT(compared, 20u);
  EXPECT_EQ(f.s().inventoryOpen, 1) << "the inventory's frames were among them";
}

// A pushed block slides in the frame before the darkness: each frame in a dark house is
// the same frame in the house lit, darkened, with the hearts on top.
TEST(FramePaths, APushedBlockInTheDarkIsTheLitSlideDarkened) {
  const struct {
    const char* name;
    Facing facing;
    uint16_t fineX, fineY, blockX, blockY;
  } cases[] = {{"left, fine 0 8", Facing::Left, 0, 8, 9, 6}, {"up, fine 3 0", Facing::Up, 3, 0, 11, 5}};
  for (const auto& c : cases) {
    std::vector<Frame> slides[2];
    for (const bool dark : {false, true}) {
      FixtureWorld w;
      w.houses[0].blocks = {{c.blockX, c.blockY, 96, 0}};
      w.darkAreaFlags[1] = dark ? 1 : 0;
      GameFixture f(w);
      patternMask(f.data);
      f.boot();
      enterArea(f, 1, 10, 6);
      patternTiles(*f.game);
      f.s().facing = c.facing;
      f.s().fineX = c.fineX;
      f.s().fineY = c.fineY;
      f.host.onRetrace = [&](Pc&, uint64_t) { slides[dark].push_back(f.game->backBuffer); };
      pushBlock(*f.game);
      f.host.onRetrace = nullptr;
      ASSERT_EQ(f.s().blockList[0].x + f.s().blockList[0].y, c.blockX + c.blockY - 1) << c.name << ": the block moved";
      if (!dark) continue;
      ASSERT_EQ(slides[1].size(), slides[0].size()) << c.name;
      ASSERT_GE(slides[1].size(), 16u) << c.name;
      for (size_t i = 0; i < slides[1].size(); ++i) {
        Frame& g = f.game->backBuffer;
        const Frame composed = g;
        g = slides[0][i];
        darkenByDefinition(g, f.data);
        drawHearts(*f.game);
        ASSERT_EQ(firstDifference(slides[1][i], g), "") << c.name << ", slide frame " << i;
        g = composed;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Areas, FramePathsInAreas, ::testing::Bool(), lightOrDark);

}  // namespace
}  // namespace isles::test
