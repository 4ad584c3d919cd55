// SPDX-License-Identifier: MIT
// The state dump: every field and the machine, texts up to their "$", and the hash that
// follows every field.
#include "host/common/state_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/host_headless.h"
#include "host/common/input_script.h"
#include "host/native/run.h"
#include "support/fixture.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles {
namespace {

using test::TempDir;

// Checks the JSON dump of a game state and its machine, and the hash taken over the state alone.
// The first test dumps the end of a headless run, so its values come from the game itself. The
// other two set bytes in a GameState by hand, which lets them place a "$" or change a single field
// exactly. NoInputHost serves the one test that needs a Pc without a run: its retrace does
// nothing.
struct NoInputHost : Host {
  void retrace(Pc&, uint64_t) override {}
};

struct DumpFixture : ::testing::Test {
  TempDir dir;
  DataBlocks data = test::FixtureWorld().build();
};

TEST_F(DumpFixture, HoldsEveryFieldAndTheMachine) {
  // Stopped during the name entry: "HI" typed, no Enter.
  const RunResult r = runHeadless(parseInputScript("10 type HI", "s.txt").events, 40, data, dir.path);
  const auto& d = r.dump;

  // Walks the state's own list of fields, so a field added to that list must turn up in the dump
  // too. The machine's entries are not part of that walk and are named by hand below.
  forEachField(r.state, [&](const char* name, const auto&) { EXPECT_TRUE(d.contains(name)) << name; });
  for (const char* name : {"frame", "videoMode", "dac", "startAddress", "console", "exitCode"}) {
    EXPECT_TRUE(d.contains(name)) << name;
  }

  EXPECT_EQ(d["playerName"], "HI");
  EXPECT_TRUE(d["foundText"].is_string());
  EXPECT_TRUE(d["answerBuffer"].is_string());
  EXPECT_EQ(d["nameLength"], 2);
  EXPECT_EQ(d["viewX"], 101);
  EXPECT_EQ(d["lastScancode"], 255);

  ASSERT_TRUE(d["inventory"].is_array());
  EXPECT_EQ(d["inventory"].size(), 21u);
  ASSERT_EQ(d["monsterList"].size(), MonsterCapacity);
  EXPECT_TRUE(d["monsterList"][0].contains("frameOffset"));
  ASSERT_EQ(d["exitList"].size(), ListCapacity);
  EXPECT_TRUE(d["exitList"][0].contains("arrivalX"));
  EXPECT_TRUE(d["currentMap"].contains("bank"));
  EXPECT_EQ(d["currentMap"]["offset"], r.state.currentMap.offset);
  EXPECT_TRUE(d["oldTimerVector"].contains("segment"));

  ASSERT_EQ(d["paletteWork"].size(), 256u);
  EXPECT_EQ(d["paletteWork"][5].size(), 3u);
  // paletteWork lies flat in the state, three bytes to a colour, and the dump groups it: entry 5,
  // component 1 is byte 5 * 3 + 1 = 16.
  EXPECT_EQ(d["paletteWork"][5][1], r.state.paletteWork[16]);
  ASSERT_EQ(d["dac"].size(), 256u);
  EXPECT_EQ(d["dac"][129], nlohmann::ordered_json({0, 14, 57}));

  EXPECT_EQ(d["frame"], 40);
  EXPECT_EQ(d["videoMode"], 0x13);
  EXPECT_TRUE(d["exitCode"].is_null());
  EXPECT_EQ(d["console"], "");
}

TEST(StateDump, TextsStopAtTheirDollarAndStayValidText) {
  GameState s;
  const std::string name = "AB$CD";
  std::copy(name.begin(), name.end(), s.playerName.begin());
  s.foundText.fill('Q');  // no "$" at all: the whole buffer
  s.answerBuffer[0] = 0xE9;
  s.answerBuffer[1] = '$';
  NoInputHost host;
  const Pc pc(host, std::filesystem::temp_directory_path());
  const auto d = stateDump(s, pc);
  EXPECT_EQ(d["playerName"], "AB");
  EXPECT_EQ(d["foundText"], std::string(40, 'Q'));
  // The byte 0xE9 comes out as the two UTF-8 bytes of U+00E9. Put in as it stands it would be
  // invalid UTF-8, and the JSON library's dump() throws on that.
  EXPECT_EQ(d["answerBuffer"], "\xc3\xa9");
  EXPECT_NO_THROW((void)d.dump());
}

TEST(StateDump, HashFollowsEveryFieldAndByte) {
  const GameState base;
  const uint64_t h = stateHash(base);
  EXPECT_EQ(stateHash(GameState{}), h);

  GameState low = base, high = base, last = base, record = base, text = base;
  low.viewX = 1;
  // 256 is 0x0100, so its low byte is zero and only the high byte can tell it from zero.
  high.viewX = 256;  // the high byte of a word counts as well
  last.paramCCursor = 1;
  record.monsterList[4].frameOffset = 1;
  text.playerName[19] = 1;
  std::set<uint64_t> hashes{h};
  for (const GameState* s : {&low, &high, &last, &record, &text}) hashes.insert(stateHash(*s));
  // The unchanged state and five variants, each with one change: two equal hashes among them would
  // leave fewer than six in the set.
  EXPECT_EQ(hashes.size(), 6u);
}

}  // namespace
}  // namespace isles
