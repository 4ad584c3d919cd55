// SPDX-License-Identifier: MIT
// The check of a state put back from outside: every state a run goes through passes it,
// and a state changed where the game would read or write outside an array is refused.
#include "game/state_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/game.h"
#include "host/common/host_headless.h"
#include "host/common/input_script.h"
#include "host/common/play.h"
#include "support/temp_dir.h"

namespace isles {
namespace {

// Plays the recorded walkthrough without a window and puts its states through unsoundGameState,
// which returns nothing for a sound state and a reason for a refused one. playTo checks at each
// retrace once a map is loaded, then hands back copies of the state and both map buffers, since a
// check needs all three. Two such snapshots, one on the world map and one in a built dungeon, are
// played once and shared. Each refusal case copies one, makes its change and expects the exact
// reason.
struct Played {
  GameState s;
  std::array<uint8_t, MapBankCapacity> mapBank{};
  std::array<uint8_t, MapBankCapacity> areaBuffer{};
};

// The walkthrough to `frame`, every retrace's state checked on the way.
std::unique_ptr<Played> playTo(uint64_t frame) {
  const InputScript script = readInputScript(std::string(ISLES_SOURCE_DIR) + "/tests/walkthrough.txt");
  const test::TempDir dir("isles-state-check");
  // The host needs its callback before the Game can exist, so the callback reads this pointer,
  // which stays null until the Game is made below.
  const Game* game = nullptr;
  HeadlessHost host(script.events, frame, [&](const Pc&, uint64_t f) {
    if (game == nullptr || game->s.mapWidth == 0) return;  // before the world is loaded
    const auto why = unsoundGameState(game->s, game->mapBank, game->areaBuffer, builtInData());
    // The text after << is evaluated only when the check fails, so *why is never read from an
    // empty optional.
    EXPECT_FALSE(why) << "at frame " << f << ": " << *why;
  });
  Pc pc(host, dir.path);
  const auto g = std::make_unique<Game>(pc, builtInData());
  game = g.get();
  playGame(*g);
  auto out = std::make_unique<Played>();
  // Copied out because the Game, its Pc and the temporary directory all end with this function.
  out->s = g->s;
  out->mapBank = g->mapBank;
  out->areaBuffer = g->areaBuffer;
  return out;
}

// Played on first use and kept for the rest of the run. It is const because the cases share it: a
// case changes its own copy.
const Played& onTheWorld() {
  static const std::unique_ptr<Played> p = playTo(500);
  return *p;
}

// By this frame the current map is a dungeon built in areaBuffer, so the cases that start here
// damage that buffer or its offset instead of the world's record.
const Played& inTheDarkDungeon() {
  static const std::unique_ptr<Played> p = playTo(6300);
  return *p;
}

TEST(StateCheck, EveryStateOfTheWalkthroughPasses) {
  // The script's own default limit plays it to its end, with the checks inside playTo covering the
  // frames on the way.
  const std::unique_ptr<Played> end =
      playTo(defaultFrameLimit(readInputScript(std::string(ISLES_SOURCE_DIR) + "/tests/walkthrough.txt").events));
  EXPECT_FALSE(unsoundGameState(end->s, end->mapBank, end->areaBuffer, builtInData()));
}

struct CheckCase {
  const char* name;
  // A function, not a snapshot: the table is filled at program start, and the walkthrough should
  // be played only when a case runs.
  const Played& (*start)();
  std::function<void(Played&)> change;
  const char* reason;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Gives a reference so a case can overwrite the tile. The row width comes from the first word of
// the world's own header.
uint8_t& worldTile(Played& p, uint16_t x, uint16_t y) {
  const uint8_t* world = p.mapBank.data() + builtInData().worldMapOffset;
  return p.mapBank[builtInData().worldMapOffset + 4 + static_cast<size_t>(y) * readWord(world) + x];
}

const CheckCase CheckCases[] = {
    {"MoreExitsThanTheListHolds", onTheWorld, [](Played& p) { p.s.exitCount = 21; },
     "a list holds more than it has room for"},
    {"MoreMonstersThanTheListHolds", onTheWorld, [](Played& p) { p.s.monsterCount = 6; },
     "a list holds more than it has room for"},
    {"ANameWithoutItsEnd", onTheWorld, [](Played& p) { p.s.playerName.fill('A'); }, "a text has no end"},
    {"AFoundTextWithoutItsEnd", onTheWorld, [](Played& p) { p.s.foundText.fill('A'); }, "a text has no end"},
    {"ASlotWithAnotherItem", onTheWorld, [](Played& p) { p.s.inventory[3] = 7; },
     "an inventory slot holds another item"},
    {"AListPastTheItems", onTheWorld,
     [](Played& p) {
       // Row 3 counted from entry 20 is entry 23, while the list holds 21.
       p.s.listCount = 21;
       p.s.listPage = 20;
       p.s.selectedRow = 3;
     },
     "the inventory list is past its end"},
    {"AListOfNoItem", onTheWorld,
     [](Played& p) {
       // The list claims one entry, but that entry is 0, which is no item's number.
       p.s.listCount = 1;
       p.s.inventoryList[0] = 0;
     },
     "the inventory list holds no item"},
    {"ACursorPastItsSequence", onTheWorld, [](Played& p) { p.s.paramACursor = 60; },
     "a battle sequence is read past its end"},
    {"AFineOffsetOfATile", onTheWorld, [](Played& p) { p.s.fineX = 16; }, "the hero moves as the game never moves him"},
    {"ATileTheBankDoesNotHave", onTheWorld, [](Played& p) { worldTile(p, 3, 4) = 240; },
     "a map holds a tile the tile bank does not have"},
    {"APaletteByteChanged", onTheWorld, [](Played& p) { p.mapBank[PaletteSourceOffset] ^= 1; },
     "its map bank differs from the world's where the game never writes"},
    {"AMapHeaderChanged", onTheWorld, [](Played& p) { p.mapBank[builtInData().worldMapOffset] ^= 1; },
     "its map bank differs from the world's where the game never writes"},
    {"AMapSomewhereElse", onTheWorld, [](Played& p) { p.s.currentMap.offset = 1; },
     "the current map is none of the world's"},
    {"AMapOfAnotherSize", onTheWorld, [](Played& p) { ++p.s.mapWidth; }, "the current map is not of its own size"},
    {"AViewOffTheMap", onTheWorld, [](Played& p) { p.s.viewY = p.s.mapHeight; }, "the view is outside the current map"},
    {"AnExitChanged", onTheWorld, [](Played& p) { p.s.exitList[0].arrivalX = 9999; },
     "the exits are not the current map's"},
    {"ACharacterOffTheMap", onTheWorld, [](Played& p) { p.s.characterList[0].x = p.s.mapWidth; },
     "a character is not on its map"},
    {"AShipOffTheWorld", onTheWorld, [](Played& p) { p.s.shipX = 60000; }, "the ship is not on the world map"},
    {"ABuiltDungeonElsewhere", inTheDarkDungeon, [](Played& p) { p.s.currentMap.offset = 4; },
     "the current map is not where a dungeon is built"},
    {"ABuiltDungeonTooLarge", inTheDarkDungeon,
     [](Played& p) {
       // The header and the state get the same width, so the rule that the map has its own size
       // still holds and the one about the bank's end has to answer.
       writeWord(p.areaBuffer.data(), 0xFFFF);
       p.s.mapWidth = 0xFFFF;
     },
     "the current map runs past its bank"},
    {"ADungeonTileTheBankDoesNotHave", inTheDarkDungeon, [](Played& p) { p.areaBuffer[4 + 100] = 255; },
     "a map holds a tile the tile bank does not have"},
};

class StateCheckRefusal : public ::testing::TestWithParam<CheckCase> {};

TEST_P(StateCheckRefusal, NamesWhatTheGameCouldNotBeIn) {
  const CheckCase& c = GetParam();
  Played p = c.start();
  // Shows that the refusal below comes from the change and not from the snapshot.
  ASSERT_FALSE(unsoundGameState(p.s, p.mapBank, p.areaBuffer, builtInData())) << "before the change";
  c.change(p);
  const auto why = unsoundGameState(p.s, p.mapBank, p.areaBuffer, builtInData());
  // Has to stop the test here, since the next line reads the optional.
  ASSERT_TRUE(why);
  EXPECT_EQ(*why, c.reason);
}

INSTANTIATE_TEST_SUITE_P(StateCheck, StateCheckRefusal, ::testing::ValuesIn(CheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace isles
