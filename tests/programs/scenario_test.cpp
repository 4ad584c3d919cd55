// SPDX-License-Identifier: MIT
// Whole runs of the game on the built-in data, headless, from input scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/shell/shell.h"
#include "host/common/input_script.h"
#include "host/common/state_dump.h"
#include "host/native/run.h"

namespace isles {
namespace {

using Rgb = std::array<uint8_t, 3>;

// Tests append their own lines straight after this text, so the last newline has to stay. The
// lines they add begin after frame 30, once Enter has ended the name.
constexpr const char* NameAndEnter = "10 type HERO\n30 tap Enter\n";

struct Scenario : ::testing::Test {
  std::filesystem::path dir;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The directory is named after the test, so tests running side by side do not share one.
    // Clearing it first removes what an interrupted run left behind.
    dir = std::filesystem::temp_directory_path() / (std::string("isles_scenario_") + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // SetUp clears dir once per test, not once per run, so a second run in the same test starts with
  // any files the first one left.
  RunResult run(const std::string& script, uint64_t frames, const FrameObserver& observer = {}) {
    return runHeadless(parseInputScript(script, "scenario").events, frames, builtInData(), dir, observer);
  }
};

// The DAC is a flat array of 768 components, three to an entry: entry 129 is components 387 to
// 389.
Rgb dacEntry(const Pc& pc, size_t i) { return {pc.dac()[3 * i], pc.dac()[3 * i + 1], pc.dac()[3 * i + 2]}; }

TEST_F(Scenario, TypedNameAndEnterStartTheGameOnTheWorldMap) {
  const RunResult r = run(NameAndEnter, 400);
  const auto& d = r.dump;
  EXPECT_FALSE(r.exitCode);
  EXPECT_EQ(d["frame"], 400);
  EXPECT_EQ(d["viewX"], 101);
  EXPECT_EQ(d["viewY"], 106);
  EXPECT_EQ(d["health"], 2);
  EXPECT_EQ(d["maxHealth"], 4);
  EXPECT_EQ(d["shipX"], 29);
  EXPECT_EQ(d["shipY"], 102);
  EXPECT_EQ(d["currentArea"], 0);
  EXPECT_EQ(d["speed"], 1);
  EXPECT_EQ(d["videoMode"], 0x13);
  EXPECT_EQ(d["dac"][129], nlohmann::ordered_json({0, 14, 57}));
  EXPECT_EQ(d["playerName"], "HERO");
  EXPECT_EQ(d["nameLength"], 4);
  EXPECT_TRUE(d["exitCode"].is_null());
}

TEST_F(Scenario, StoppedDuringTheNameEntryThePictureShowsThePromptBox) {
  const auto px = [](const RunResult& r, unsigned column, unsigned row) {
    return r.picture.pixels[row * 320 + column];
  };
  // Looks for a nonzero pixel in a text cell, given its top left corner. Cells are 8 pixels apart,
  // but only 7 columns are read. This works only over a background of 0, which is what the box's
  // interior holds.
  const auto anyInk = [&](const RunResult& r, unsigned column, unsigned row) {
    for (unsigned y = row; y < row + 8; ++y) {
      for (unsigned x = column; x < column + 7; ++x) {
        if (px(r, x, y) != 0) return true;
      }
    }
    return false;
  };
  // The border runs through columns 4 and 317 and rows 134 and 183. The zeros at columns 3 and 318
  // show that it reaches no further sideways.
  const auto expectBox = [&](const RunResult& r) {
    EXPECT_EQ(px(r, 4, 134), 255);
    EXPECT_EQ(px(r, 317, 134), 255);
    EXPECT_EQ(px(r, 4, 183), 255);
    EXPECT_EQ(px(r, 317, 183), 255);
    EXPECT_EQ(px(r, 4, 160), 255);
    EXPECT_EQ(px(r, 317, 160), 255);
    EXPECT_EQ(px(r, 3, 134), 0);
    EXPECT_EQ(px(r, 318, 183), 0);
    EXPECT_EQ(px(r, 200, 180), 0);  // the interior below the text
    // No map behind the box.
    EXPECT_TRUE(
        std::all_of(r.picture.pixels.begin(), r.picture.pixels.begin() + 134 * 320, [](uint8_t p) { return p == 0; }));
  };

  // Before any key: the prompt, its seven leading blanks leaving the first cells empty.
  const RunResult prompt = run("", 30);
  expectBox(prompt);
  EXPECT_FALSE(anyInk(prompt, 7, 137));
  EXPECT_TRUE(anyInk(prompt, 7 + 8 * 7, 137));  // "P"
  EXPECT_EQ(prompt.dump["videoMode"], 0x13);

  // After two keys: the name so far, from the first cell.
  const RunResult typed = run("10 type HE\n", 40);
  expectBox(typed);
  EXPECT_TRUE(anyInk(typed, 7, 137));
  EXPECT_TRUE(anyInk(typed, 15, 137));
  EXPECT_FALSE(anyInk(typed, 23, 137));
  EXPECT_EQ(typed.dump["playerName"], "HE");
}

TEST_F(Scenario, PauseDimsThePaletteUntilTheNextPRelease) {
  std::array<uint8_t, 768> paused{}, resumed{};
  // Frame 180 lies between the two taps and frame 299 well after the second. If frame 299 were not
  // observed, resumed would stay all zero and fail the check of entry 129.
  const RunResult r = run(std::string(NameAndEnter) + "100 tap P\n200 tap P\n", 300, [&](const Game& g, uint64_t f) {
    if (f == 180) paused = g.pc.dac();
    if (f == 299) resumed = g.pc.dac();
  });
  const auto source = builtInData().paletteSource();
  for (size_t i = 0; i < 768; ++i) {
    // The difference is an int, so it can go below zero before it is clamped: 63 becomes 43, 12
    // becomes 0. The sea colours are not left out here, so while paused they too must be the
    // dimmed source.
    EXPECT_EQ(paused[i], std::max(0, source[i] - 20)) << "component " << i;
  }
  for (size_t i = 0; i < 768; ++i) {
    if (i / 3 >= 128 && i / 3 <= 130) continue;  // the sea colours, set apart from the source
    EXPECT_EQ(resumed[i], source[i]) << "component " << i;
  }
  EXPECT_EQ((Rgb{resumed[3 * 129], resumed[3 * 129 + 1], resumed[3 * 129 + 2]}), (Rgb{0, 14, 57}));
  EXPECT_EQ(r.dump["fadeActive"], 0);
}

TEST_F(Scenario, SeaColoursSwapAboutEvery15Frames) {
  std::vector<std::pair<Rgb, Rgb>> seen;
  run(NameAndEnter, 401, [&](const Game& g, uint64_t f) {
    if (f >= 300 && f <= 400) seen.emplace_back(dacEntry(g.pc, 128), dacEntry(g.pc, 130));
  });
  ASSERT_EQ(seen.size(), 101u);

  const Rgb light{0, 18, 63}, dark{0, 14, 57};
  std::vector<size_t> changes;
  for (size_t i = 0; i < seen.size(); ++i) {
    const auto& [a, b] = seen[i];
    EXPECT_TRUE((a == light && b == dark) || (a == dark && b == light)) << "frame " << 300 + i;
    // The indexes kept are those of seen, not frame numbers: index 5 is frame 305. The first
    // sample has nothing before it to differ from.
    if (i > 0 && seen[i] != seen[i - 1]) changes.push_back(i);
  }
  // Every 4 timer ticks: 4 * 65536 / 1193182 s = 15.4 frames of 1 / 70.086 s.
  EXPECT_GE(changes.size(), 6u);
  // The 101 samples span 100 frames, and 100 / 15.4 is about 6.5, so 6 or 7 swaps fall inside,
  // depending on where the first one lands.
  EXPECT_LE(changes.size(), 7u);
  for (size_t i = 1; i < changes.size(); ++i) {
    const size_t gap = changes[i] - changes[i - 1];
    EXPECT_TRUE(gap == 15 || gap == 16) << gap;
  }
}

TEST_F(Scenario, TheSameScriptGivesTheSameRunFrameByFrame) {
  const std::string script = std::string(NameAndEnter) + "40 down Right\n90 down Down\n120 up Right\n150 up Down\n";
  const auto hashes = [&] {
    std::vector<uint64_t> h;
    run(script, 250, [&](const Game& g, uint64_t) { h.push_back(stateHash(g.s)); });
    return h;
  };
  const std::vector<uint64_t> first = hashes();
  EXPECT_EQ(hashes(), first);
  // The walk changed the state from pass to pass, so the hashes compared something.
  EXPECT_GT(std::set<uint64_t>(first.begin(), first.end()).size(), 100u);
}

TEST_F(Scenario, EscThenZQuitsToTextModeWithTheExitText) {
  const RunResult r = run(std::string(NameAndEnter) + "100 tap Esc\n130 tap Z\n", 400);
  ASSERT_TRUE(r.exitCode);
  EXPECT_EQ(*r.exitCode, 0);
  EXPECT_EQ(r.dump["exitCode"], 0);
  EXPECT_EQ(r.dump["videoMode"], 3);
  const std::string exitText(reinterpret_cast<const char*>(ExitText));
  // The text is cut at '$', the DOS string terminator, which is not itself printed.
  EXPECT_EQ(r.dump["console"], exitText.substr(0, exitText.find('$')));
  EXPECT_LT(r.dump["frame"].get<uint64_t>(), 400u);
}

TEST_F(Scenario, EscThenNGoesOnPlaying) {
  const RunResult r = run(std::string(NameAndEnter) + "100 tap Esc\n130 tap N\n", 200);
  EXPECT_FALSE(r.exitCode);
  EXPECT_EQ(r.dump["videoMode"], 0x13);
  EXPECT_EQ(r.dump["quitRequested"], 0);
  EXPECT_EQ(r.dump["frame"], 200);
}

}  // namespace
}  // namespace isles
