// SPDX-License-Identifier: MIT
// The walkthrough demo (tests/walkthrough.txt, made by isles-bot from
// tests/walkthrough.route) replayed headless on the built-in world: the places it passes
// through and the state it ends in. The demo has no data header, so it plays on any world:
// an edit of data/ that keeps the way plays it to the very same states, and the bot stops
// on an edit that breaks the way, naming the route step and the place.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/data_blocks.h"
#include "game/movement/movement.h"
#include "host/common/input_script.h"
#include "host/common/state_dump.h"
#include "host/native/run.h"
#include "support/child_process.h"
#include "support/content_check.h"
#include "support/data_copy.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace isles {
namespace {

namespace fs = std::filesystem;

constexpr TilePos Pier{18, 66};     // Sunscar's pier, where the demo ends
constexpr TilePos Mooring{19, 66};  // the water beside it
constexpr TilePos WestHarbour{29, 102};
constexpr TilePos ElderDoor{118, 105};
constexpr TilePos BarrowBlockStart{48, 6}, BarrowBlockEnd{48, 8};
constexpr uint16_t Barrow = 31;

uint8_t worldTile(const Game& g, TilePos p) {
  const uint8_t* world = g.mapBank.data() + g.data.worldMapOffset;
  return world[4 + static_cast<size_t>(p.y) * readWord(world) + p.x];
}

// What the run went through, seen at every retrace.
struct Journey {
  std::vector<uint16_t> areas;  // each area entered, in order, the start included
  bool boardedWithoutEngine = false;
  bool sailed = false;
  bool barrowBlockAtStart = false;
  bool barrowBlockPushedThrough = false;
  std::array<uint8_t, 4> lastWorldRow{};  // world tiles 17 to 20 of row 66 at the end
  uint8_t lastWestHarbourTile = 0;
};

struct Replay {
  RunResult result;
  Journey journey;
  std::vector<uint64_t> hashes;  // the state at every retrace
};

const fs::path WalkthroughFile = fs::path(ISLES_SOURCE_DIR) / "tests/walkthrough.txt";
const fs::path RouteFile = fs::path(ISLES_SOURCE_DIR) / "tests/walkthrough.route";

Replay replayWalkthrough(const DataBlocks& data = builtInData()) {
  const InputScript script = readInputScript(WalkthroughFile);
  // Its own directory: ctest runs the cases of this file side by side, each replaying.
  const test::TempDir work("isles-walkthrough");
  const fs::path& dir = work.path;
  Journey j;
  std::vector<uint64_t> hashes;
  RunResult r =
      runHeadless(script.events, defaultFrameLimit(script.events), data, dir, [&j, &hashes](const Game& g, uint64_t) {
        const GameState& s = g.s;
        hashes.push_back(stateHash(s));
        if (j.areas.empty() || j.areas.back() != s.currentArea) j.areas.push_back(s.currentArea);
        if (s.onShip == 1) {
          j.sailed = true;
          if (!g.owns(EngineItem)) j.boardedWithoutEngine = true;
        }
        if (s.currentArea == Barrow) {
          for (size_t i = 0; i < s.blockCount; ++i) {
            const BlockRecord& b = s.blockList[i];
            if (b.x == BarrowBlockStart.x && b.y == BarrowBlockStart.y) j.barrowBlockAtStart = true;
            if (b.x == BarrowBlockEnd.x && b.y == BarrowBlockEnd.y) j.barrowBlockPushedThrough = true;
          }
        }
        for (uint16_t x = 0; x < 4; ++x) j.lastWorldRow[x] = worldTile(g, {static_cast<uint16_t>(17 + x), 66});
        j.lastWestHarbourTile = worldTile(g, WestHarbour);
      });
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return {std::move(r), j, std::move(hashes)};
}

class Walkthrough : public ::testing::Test {
 protected:
  // One replay serves every check: it is the whole demo.
  static void SetUpTestSuite() { replay_ = new Replay(replayWalkthrough()); }
  static void TearDownTestSuite() {
    delete replay_;
    replay_ = nullptr;
  }
  static const GameState& state() { return replay_->result.state; }
  static const Journey& journey() { return replay_->journey; }
  static Replay* replay_;
};

Replay* Walkthrough::replay_ = nullptr;

TEST_F(Walkthrough, RunsToItsEndWithoutQuitting) {
  EXPECT_FALSE(replay_->result.exitCode);
  EXPECT_EQ(replay_->result.dump["console"], "");
  EXPECT_EQ(state().inventoryOpen, 0);
  EXPECT_NE(state().quitRequested, 1);
  EXPECT_EQ(state().battleMode, 0);
}

TEST_F(Walkthrough, PassesThroughTheHousesAndBothDungeonsInTurn) {
  // The smithy, the elder's house, the hermit's hut, the old barrow, the Greyfell deep,
  // each left again for the world map.
  EXPECT_EQ(journey().areas, (std::vector<uint16_t>{0, 5, 0, 4, 0, 7, 0, 31, 0, 30, 0}));
  EXPECT_TRUE(journey().barrowBlockAtStart);
  EXPECT_TRUE(journey().barrowBlockPushedThrough);
}

TEST_F(Walkthrough, CollectsTheKeysTheTorchAndTheEngineAndNothingElse) {
  std::array<uint8_t, 21> expected{};
  for (const uint8_t item : {1, 2, 5, 14, 15, 20}) expected[item - 1] = item;
  EXPECT_EQ(state().inventory, expected);
  // No heart was found and nothing was used: the health of the start.
  EXPECT_EQ(state().health, 2);
  EXPECT_EQ(state().maxHealth, 4);
}

TEST_F(Walkthrough, TheConversationGaveThreeAnswers) {
  // The cycle of name prefixes moves on once per answer and starts at 0.
  EXPECT_EQ(state().prefixCycle, 3);
}

TEST_F(Walkthrough, TheElderDoorStaysOpen) {
  const GameState& s = state();
  ASSERT_EQ(s.currentArea, 0);
  bool found = false;
  for (size_t i = 0; i < s.lockCount; ++i) {
    const LockRecord& lock = s.lockList[i];
    if (lock.x != ElderDoor.x || lock.y != ElderDoor.y) continue;
    found = true;
    EXPECT_EQ(lock.requiredItem, 0);
  }
  EXPECT_TRUE(found);
}

TEST_F(Walkthrough, EndsAshoreOnSunscarsPierBesideTheMooredShip) {
  const GameState& s = state();
  EXPECT_EQ(s.currentArea, 0);
  EXPECT_EQ(s.onShip, 0);
  EXPECT_TRUE(journey().sailed);
  EXPECT_FALSE(journey().boardedWithoutEngine);
  // The hero stands whole on the pier tile.
  EXPECT_EQ((s.viewX + 10) % s.mapWidth, Pier.x);
  EXPECT_EQ((s.viewY + 6) % s.mapHeight, Pier.y);
  EXPECT_EQ(s.fineX, 0);
  EXPECT_EQ(s.fineY, 0);
  // Row 66 from column 17: pier, pier (the hero), the ship, water.
  EXPECT_EQ(journey().lastWorldRow, (std::array<uint8_t, 4>{PierTile, PierTile, ShipTile, WaterTile}));
  EXPECT_EQ(s.shipX, Mooring.x);
  EXPECT_EQ(s.shipY, Mooring.y);
  // Where the ship lay at the start is plain water now.
  EXPECT_EQ(journey().lastWestHarbourTile, WaterTile);
}

// ---- edited copies of data/ ----

struct MapTile {
  uint16_t area = 0, x = 0, y = 0;
  std::string map() const { return test::mapFile(area); }
};

// Where the hero stands to open the smithy's chest (the door key, item 1): a tile the
// walkthrough walks to, found in the built-in world.
MapTile besideTheSmithyChest() {
  const std::vector<test::AreaView> views = test::loadAreaViews(builtInData());
  for (uint16_t a = 1; a <= 22; ++a) {
    for (const LockRecord& l : views[a].locks) {
      if (l.rewardItem == 1) return {a, l.x, static_cast<uint16_t>(l.y + 1)};
    }
  }
  throw std::runtime_error("no house chest gives item 1");
}

// A walkable tile on the way becomes another walkable tile: the look changes, the way not.
void repaintBesideTheSmithyChest(test::DataCopy& data) {
  const MapTile t = besideTheSmithyChest();
  data.repaintWalkable(t.map(), t.x, t.y);
}

TEST_F(Walkthrough, PlaysThroughTheSameStatesAfterAnEditThatKeepsTheWay) {
  test::DataCopy data;
  repaintBesideTheSmithyChest(data);
  const DataBlocks edited = data.pack();
  ASSERT_NE(edited.hash(), builtInData().hash()) << "the edit changed nothing";
  const Replay again = replayWalkthrough(edited);
  ASSERT_EQ(again.hashes.size(), replay_->hashes.size());
  for (size_t f = 0; f < again.hashes.size(); ++f) {
    ASSERT_EQ(again.hashes[f], replay_->hashes[f]) << "the state departs at retrace " << f;
  }
}

// The bot playing the route on an edited copy: what an edit does to the making of the demo.
struct BotCase {
  const char* what;
  void (*edit)(test::DataCopy&);
  bool plays;  // else it stops, naming the step and the place
};

void PrintTo(const BotCase& c, std::ostream* os) { *os << c.what << (c.plays ? " (plays)" : " (stops)"); }

void wallBesideTheSmithyChest(test::DataCopy& data) {
  const MapTile t = besideTheSmithyChest();
  data.setTile(t.map(), t.x, t.y, FirstSolidTile);
}

const BotCase BotCases[] = {
    {"a walkable tile on the way made another walkable tile", repaintBesideTheSmithyChest, true},
    {"a wall on the tile the route walks to", wallBesideTheSmithyChest, false},
};

class WalkthroughRoute : public ::testing::TestWithParam<BotCase> {};

TEST_P(WalkthroughRoute, OnAnEditedWorld) {
  const fs::path bot = fs::path(ISLES_BINARY).parent_path() / "isles-bot";
  if (!fs::exists(bot)) GTEST_SKIP() << "no " << bot << " (make build builds it next to isles)";
  test::DataCopy data;
  GetParam().edit(data);
  const test::TempDir work("isles-walkthrough-bot");
  const fs::path made = work.path / "walkthrough.txt", output = work.path / "output.txt";
  const auto code =
      test::runChild(bot, {"--data", data.path().string(), RouteFile.string(), made.string()}, work.path, {}, output);
  std::ifstream in(output);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (GetParam().plays) {
    ASSERT_EQ(code, 0) << said;
    EXPECT_EQ(readInputScript(made).events, readInputScript(WalkthroughFile).events)
        << "the route pressed other keys than the committed demo";
    return;
  }
  EXPECT_EQ(code, 1) << said;
  const MapTile t = besideTheSmithyChest();
  const std::string step = "'walk " + std::to_string(t.x) + " " + std::to_string(t.y) + "'";
  for (const std::string& named :
       {std::string("route line "), step, "the hero is in area " + std::to_string(t.area) + " (" + t.map() + ")"}) {
    EXPECT_NE(said.find(named), std::string::npos) << "the bot's message does not name " << named << ":\n" << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Edits, WalkthroughRoute, ::testing::ValuesIn(BotCases),
                         [](const ::testing::TestParamInfo<BotCase>& p) { return test::caseName(p.param.what); });

}  // namespace
}  // namespace isles
