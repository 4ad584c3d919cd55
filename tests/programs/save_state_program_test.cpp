// SPDX-License-Identifier: MIT
// --save-state and --load-state as the program runs them: a run cut in two through a
// state file, even twice over, writes what the run straight through writes (dump,
// picture, trace from the state's frame on); a state of another world is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/data_blocks.h"
#include "game/build_config.h"
#include "host/common/input_script.h"
#include "host/common/state_file.h"
#include "host/native/run.h"
#include "support/child_process.h"
#include "support/data_copy.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

const std::string Walkthrough = std::string(ISLES_SOURCE_DIR) + "/tests/walkthrough.txt";

std::vector<std::string> lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

int isles(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "--headless");
  return runChild(ISLES_BINARY, args, dir, {}, dir / "output.txt").value_or(-1);
}

TEST(SaveStateProgram, ARunCutTwiceThroughStateFilesWritesWhatTheRunStraightThroughDoes) {
  const TempDir straight("isles-state-program"), cut("isles-state-program");
  ASSERT_EQ(isles(straight.path, {"--input", Walkthrough, "--frames", "7000", "--dump-state", "d.json", "--screenshot",
                                  "p.png", "--trace", "t.txt"}),
            0);
  ASSERT_EQ(isles(cut.path, {"--input", Walkthrough, "--frames", "2500", "--save-state", "a.state"}), 0);
  ASSERT_EQ(isles(cut.path, {"--load-state", "a.state", "--input", Walkthrough, "--frames", "6200", "--save-state",
                             "b.state", "--trace", "t1.txt"}),
            0);
  ASSERT_EQ(isles(cut.path, {"--load-state", "b.state", "--input", Walkthrough, "--frames", "7000", "--dump-state",
                             "d.json", "--screenshot", "p.png", "--trace", "t2.txt"}),
            0);
  EXPECT_EQ(readText(cut.path / "d.json"), readText(straight.path / "d.json"));
  EXPECT_EQ(readText(cut.path / "p.png"), readText(straight.path / "p.png"));
  const std::vector<std::string> all = lines(straight.path / "t.txt"), first = lines(cut.path / "t1.txt"),
                                 second = lines(cut.path / "t2.txt");
  ASSERT_EQ(all.size(), 7001u);
  // Each run's trace begins with the state's own frame.
  EXPECT_EQ(first, std::vector<std::string>(all.begin() + 2500, all.begin() + 6201));
  EXPECT_EQ(second, std::vector<std::string>(all.begin() + 6200, all.end()));
}

TEST(SaveStateProgram, AStateOfTheBuiltInWorldIsRefusedInAnother) {
  DataCopy data;
  data.repaintWalkable("maps/area00.tmx", 111, 113);
  const uint64_t other = data.pack().hash();
  const TempDir dir("isles-state-program");
  ASSERT_EQ(isles(dir.path, {"--frames", "100", "--save-state", "s.state"}), 0);
  const std::string before = readText(dir.path / "s.state");
  EXPECT_EQ(isles(dir.path, {"--data", data.path().string(), "--load-state", "s.state", "--dump-state", "d.json"}), 2);
  EXPECT_EQ(readText(dir.path / "output.txt"),
            "isles: cannot load the state 's.state': it was saved in another world (data " +
                hashText(builtInData().hash()) + "; this one is " + hashText(other) + ")\n");
  EXPECT_EQ(readText(dir.path / "s.state"), before);
  EXPECT_FALSE(fs::exists(dir.path / "d.json"));
}

// A state that passes every check of the file but does not play back as it was taken (a
// loop said to begin at another time) is refused, and nothing is written.
TEST(SaveStateProgram, AStateThatDoesNotPlayBackIsRefusedAndNothingIsWritten) {
  const TempDir dir("isles-state-program");
  const InputScript script = readInputScript(Walkthrough);
  SavedState bad = *runHeadless(script.events, 400, builtInData(), dir.path, {}, StateRun{nullptr, true}).saved;
  bad.record.segments.back().arrivedAt += 1;
  const std::vector<uint8_t> bytes = encodeState(bad, StateOwner{ProgramVersion, builtInData(), builtInData().hash()});
  writeText(dir.path / "bad.state", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(isles(dir.path, {"--load-state", "bad.state", "--frames", "500", "--dump-state", "d.json", "--trace",
                             "t.txt", "--save-state", "again.state"}),
            2);
  const std::string said = readText(dir.path / "output.txt");
  EXPECT_EQ(said.rfind("isles: cannot load the state 'bad.state': the state does not play back as it was taken (", 0),
            0u)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
  for (const char* name : {"d.json", "t.txt", "again.state"}) EXPECT_FALSE(fs::exists(dir.path / name)) << name;
}

// A run from a state with no input and no --frames plays 70 frames past it, as a run of
// no input plays 70 frames past power-on.
TEST(SaveStateProgram, ARunFromAStateEndsSeventyFramesOnByDefault) {
  const TempDir dir("isles-state-program");
  ASSERT_EQ(isles(dir.path, {"--input", Walkthrough, "--frames", "900", "--save-state", "s.state"}), 0);
  ASSERT_EQ(isles(dir.path, {"--load-state", "s.state", "--dump-state", "d.json"}), 0);
  EXPECT_NE(readText(dir.path / "d.json").find("\"frame\": 970,"), std::string::npos);
}

}  // namespace
}  // namespace isles::test
