// SPDX-License-Identifier: MIT
// Random play over the built-in data with the invariants checked after every pass: the
// short soak of the test run (100,000 passes over four seeds, side by side), its replay,
// and the checker itself against states that break each invariant.
#include "soak/soak.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace isles::test {
namespace {

// A directory of the test's own.
struct ScratchDir : TempDir {
  ScratchDir() : TempDir("isles-soak-test") {}
};

constexpr uint64_t PassesPerSeed = 25000;

class Soak : public ::testing::TestWithParam<uint64_t> {};

TEST_P(Soak, EveryPassKeepsTheInvariants) {
  const uint64_t seed = GetParam();
  ScratchDir dir;
  const soak::SoakReport report = soak::runSoak(seed, PassesPerSeed, builtInData(), dir.path);
  EXPECT_EQ(report.failure, "") << soak::describe(seed, report);
  // An empty failure alone would not show that the run went the whole way.
  EXPECT_EQ(report.passes, PassesPerSeed);
  std::cout << soak::describe(seed, report) << '\n';
}

INSTANTIATE_TEST_SUITE_P(Seeds, Soak, ::testing::Values(1, 2, 3, 4),
                         [](const auto& tc) { return "seed" + std::to_string(tc.param); });

TEST(SoakReplay, TheSeedReplaysTheRunExactly) {
  // Each run gets a directory of its own, so a file written by one cannot change how the next one
  // plays.
  ScratchDir a, b, c;
  const soak::SoakReport first = soak::runSoak(11, 4000, builtInData(), a.path);
  const soak::SoakReport again = soak::runSoak(11, 4000, builtInData(), b.path);
  const soak::SoakReport other = soak::runSoak(12, 4000, builtInData(), c.path);
  EXPECT_EQ(first.finalHash, again.finalHash);
  EXPECT_EQ(first.games, again.games);
  EXPECT_EQ(first.areas, again.areas);
  EXPECT_EQ(first.inventoryPasses, again.inventoryPasses);
  // Without this check a hash that came out the same for any run would pass the comparison of the
  // first two.
  EXPECT_NE(first.finalHash, other.finalHash) << "another seed plays another game";
}

// Each invariant, broken on its own in a game that keeps all the others, is reported.
TEST(InvariantChecker, ReportsEachBrokenInvariant) {
  GameFixture f;
  f.boot();
  const GameState good = f.s();
  const struct {
    const char* what;
    std::function<void(GameState&)> breakIt;
  } cases[] = {
      {"viewX at the map's width", [](GameState& s) { s.viewX = s.mapWidth; }},
      {"viewY at the map's height", [](GameState& s) { s.viewY = s.mapHeight; }},
      {"fineX 16", [](GameState& s) { s.fineX = 16; }},
      {"fineY 0xFFFF", [](GameState& s) { s.fineY = 0xFFFF; }},
      {"21 exits", [](GameState& s) { s.exitCount = 21; }},
      {"21 blocks", [](GameState& s) { s.blockCount = 21; }},
      {"21 locks", [](GameState& s) { s.lockCount = 21; }},
      {"21 characters", [](GameState& s) { s.characterCount = 21; }},
      {"6 monsters", [](GameState& s) { s.monsterCount = 6; }},
      {"the selection past the list",
       [](GameState& s) {
         // Page 4 plus row 1 is index 5, one past the last of five entries. Page 4 is itself a
         // multiple of four, so only the selection is wrong.
         s.listCount = 5, s.listPage = 4, s.selectedRow = 1, s.inventoryList = {1, 2, 3, 4, 5};
       }},
      {"a page not a multiple of four",
       [](GameState& s) {
         s.listCount = 5, s.listPage = 2, s.inventoryList = {1, 2, 3, 4, 5};
       }},
      {"row 4", [](GameState& s) { s.listCount = 21, s.selectedRow = 4; }},
      {"the list out of order",
       [](GameState& s) {
         s.listCount = 2, s.inventoryList = {3, 2};
       }},
      {"slot 5 holding 3", [](GameState& s) { s.inventory[5 - 1] = 3; }},
      {"slot 21 holding 1", [](GameState& s) { s.inventory[21 - 1] = 1; }},
      {"a heart from nowhere", [](GameState& s) { s.maxHealth = 5; }},
      {"two hearts at once",
       [](GameState& s) {
         // The text announces one extra heart, which would allow 5. Going from 4 to 6 must be
         // reported even so.
         s.maxHealth = 6;
         // The 30 bytes are the 10 of the opening words and a 20-byte name ending in '$'; the
         // literal's NUL is not copied.
         std::memcpy(s.foundText.data(), "YOU FOUND AN@EXTRA@HEART@@@@@$", 30);
       }},
      {"health above maxHealth", [](GameState& s) { s.health = 5; }},
      {"speed 3", [](GameState& s) { s.speed = 3; }},
      {"facing 5", [](GameState& s) { s.facing = static_cast<Facing>(5); }},
  };
  {
    soak::InvariantChecker checker;
    checker.startGame();
    ASSERT_EQ(checker.check(*f.game), "") << "the booted game keeps every invariant";
  }
  for (const auto& c : cases) {
    // The checker judges maxHealth against what it saw before, so each case gets a new one, and
    // the good state has to go through check once before it is broken.
    soak::InvariantChecker checker;
    checker.startGame();
    f.game->s = good;
    ASSERT_EQ(checker.check(*f.game), "");
    c.breakIt(f.game->s);
    // Any non-empty answer passes, whichever invariant it names, so a case has to break one rule
    // alone to prove anything about that rule.
    EXPECT_NE(checker.check(*f.game), "") << c.what;
  }
  f.game->s = good;
}

TEST(InvariantChecker, AHeartContainerFoundRaisesMaxHealthByOne) {
  GameFixture f;
  f.boot();
  soak::InvariantChecker checker;
  checker.startGame();
  // This first check shows the checker maxHealth 4, so that the 5 set below counts as a rise of
  // one.
  ASSERT_EQ(checker.check(*f.game), "");
  GameState& s = f.s();
  s.maxHealth = 5;
  std::memcpy(s.foundText.data(), "YOU FOUND ", 10);
  // Name records are 20 bytes long, so offset 20 * 20 = 400 is the 21st record, copied behind the
  // 10 bytes of opening words.
  std::memcpy(s.foundText.data() + 10, f.data.itemNames.data() + 20 * 20, 20);
  EXPECT_EQ(checker.check(*f.game), "");
  s.health = 5;
  EXPECT_EQ(checker.check(*f.game), "") << "the new heart can be filled";
  // Built with false, the checker accepts health 200 against maxHealth 4. It is also new, so it
  // has not seen maxHealth drop from 5 to 4.
  soak::InvariantChecker lenient(false);
  lenient.startGame();
  s.maxHealth = 4;
  s.health = 200;
  EXPECT_EQ(lenient.check(*f.game), "") << "a loaded record's health is taken as it stands";
}

}  // namespace
}  // namespace isles::test
