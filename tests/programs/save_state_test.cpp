// SPDX-License-Identifier: MIT
// Save states of whole runs: a run cut at a frame, written to a state and continued from
// it, goes on exactly as the run straight through (every retrace's hash, the dump and the
// picture), wherever the cut falls: the name entry, the main loop, the inventory, a
// conversation, a question, a message, the pause, a fade, the battle, aboard the ship, a
// dark dungeon. And rewinding, then playing on, goes on as a run never rewound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/fnv1a.h"
#include "game/build_config.h"
#include "game/game.h"
#include "game/loop_mark.h"
#include "host/common/host_headless.h"
#include "host/common/input_script.h"
#include "host/common/play.h"
#include "host/common/screenshot.h"
#include "host/common/state_dump.h"
#include "host/common/state_file.h"
#include "host/common/state_keeper.h"
#include "host/native/run.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles {
namespace {

namespace fs = std::filesystem;

const fs::path WalkthroughFile = fs::path(ISLES_SOURCE_DIR) / "tests/walkthrough.txt";
constexpr const char* SaveFile = "SAVEFILE.DAT";
// How far each continued run goes past its cut.
constexpr uint64_t Continued = 240;

// The name that gives every item, then the inventory (a message from it, too), the save's
// question and message, the pause, the load, a battle with the inventory inside it, and
// the quit's question answered no.
const char* const ModalScript = R"(
0 type TIDE
10 tap Enter
40 tap I
70 tap Down
90 tap Down
110 tap Up
140 tap I
180 tap S
240 tap Z
280 tap Space
330 tap P
460 tap P
560 tap L
620 tap Z
680 tap Space
740 tap K
800 tap Space
1000 down Right
1040 up Right
1060 down Space
1062 up Space
1100 tap I
1140 tap Space
1190 tap Space
1250 tap Esc
1330 tap N
1400 tap I
1430 tap Space
1470 tap Space
1520 tap Esc
1570 tap N
)";

// What holds at a retrace, by name, to cut there.
std::vector<std::string> situations(const Game& g, const std::vector<Place>& loops) {
  std::vector<std::string> out;
  const auto in = [&](Loop l) { return std::find(loops.begin(), loops.end(), placeOf(l)) != loops.end(); };
  if (std::find(loops.begin(), loops.end(), ConsoleWaitPlace) != loops.end()) out.push_back("waiting for a key");
  if (in(Loop::NameEntry)) out.push_back("name entry");
  if (in(Loop::Inventory)) out.push_back("inventory");
  if (in(Loop::Conversation)) out.push_back("conversation");
  if (in(Loop::Question)) out.push_back("question");
  if (in(Loop::Message)) out.push_back("message");
  if (in(Loop::Pause)) out.push_back("pause");
  if (in(Loop::Battle)) out.push_back("battle");
  if (in(Loop::TooDark)) out.push_back("too dark");
  if (g.s.fadeActive == 1) out.push_back("fade");
  if (g.s.onShip == 1) out.push_back("aboard");
  if (g.isDark() && in(Loop::Main)) out.push_back("dark dungeon");
  if (loops.size() == 1 && in(Loop::Main)) out.push_back("main loop");
  return out;
}

struct Cut {
  uint64_t frame = 0;
  std::string where;
  std::vector<uint8_t> stateFile;       // the state, as a file holds it
  std::optional<std::string> saveFile;  // the game's own save at that moment
};

// The whole machine and game at a retrace, beyond what the dump and the hash show.
struct Machine {
  PcState pc;
  uint64_t memory = 0;  // the hash of video memory, the banks and the back buffer
  friend bool operator==(const Machine&, const Machine&) = default;
};

Machine machineOf(const Game& g) {
  uint64_t h = fnv1a(g.pc.videoMemory());
  h = fnv1a(g.tileBank, h);
  h = fnv1a(g.mapBank, h);
  h = fnv1a(g.areaBuffer, h);
  h = fnv1a(g.backBuffer, h);
  return Machine{g.pc.state(), h};
}

struct Moment {
  nlohmann::ordered_json dump;
  Screenshot picture;
  Machine machine;
};

struct Straight {
  std::map<uint64_t, uint64_t> hashes;  // at every retrace
  std::vector<Cut> cuts;
  std::map<uint64_t, Moment> moments;  // at the ends of the continued runs
  std::set<std::string> seen;
};

StateOwner owner() { return StateOwner{ProgramVersion, builtInData(), builtInData().hash()}; }

// The run straight through, cut into a state at the 3rd and the 40th retrace of each
// situation's first stretch, and at every `every`th retrace.
Straight runStraight(const std::vector<ScriptEvent>& events, uint64_t last, uint64_t every,
                     const std::set<uint64_t>& also = {}) {
  const test::TempDir dir("isles-states");
  Straight out;
  std::map<std::string, uint64_t> stretch;
  std::set<uint64_t> ends;
  StateKeeper keeper;
  const Game* game = nullptr;
  HeadlessHost host(events, last, [&](const Pc& pc, uint64_t frame) {
    if (game == nullptr) return;
    out.hashes[frame] = stateHash(game->s);
    if (ends.count(frame) != 0)
      out.moments[frame] = Moment{stateDump(game->s, pc), captureScreen(pc), machineOf(*game)};
    std::vector<std::string> now = situations(*game, keeper.loops());
    std::string where;
    for (const std::string& s : now) {
      const uint64_t n = ++stretch[s];
      if (out.seen.count(s) == 0 && (n == 3 || n == 40)) where = s + " (retrace " + std::to_string(n) + " of it)";
    }
    for (auto& [s, n] : stretch) {
      if (std::find(now.begin(), now.end(), s) == now.end() && n != 0) {
        if (n >= 3) out.seen.insert(s);
        n = 0;
      }
    }
    if (where.empty() && (frame % every == 0 || also.count(frame) != 0)) where = "frame " + std::to_string(frame);
    if (where.empty() || frame + 1 >= last) return;
    Cut cut;
    cut.frame = frame;
    cut.where = where;
    cut.stateFile = encodeState(keeper.capture(), owner());
    if (fs::exists(dir.path / SaveFile)) cut.saveFile = test::readText(dir.path / SaveFile);
    out.cuts.push_back(std::move(cut));
    ends.insert(std::min(last, frame + Continued));
  });
  keeper.connect(host);
  Pc pc(keeper, dir.path);
  Game g(pc, builtInData());
  game = &g;
  keeper.bind(pc, g, true);
  playGame(g, &keeper);
  for (const auto& [s, n] : stretch) {
    if (n >= 3) out.seen.insert(s);
  }
  return out;
}

// Each cut, read back from its file and continued: the same hashes from the cut on, the
// same dump and picture at the end.
void expectEveryCutGoesOn(const std::vector<ScriptEvent>& events, const Straight& straight, uint64_t last) {
  for (const Cut& cut : straight.cuts) {
    if (getenv("STATES_DEBUG"))
      printf("cut %llu %s (%zu bytes)\n", (unsigned long long)cut.frame, cut.where.c_str(), cut.stateFile.size());
    SCOPED_TRACE("cut at frame " + std::to_string(cut.frame) + ", " + cut.where);
    const SavedState state = decodeState(cut.stateFile, owner());
    ASSERT_EQ(state.frame, cut.frame);
    const test::TempDir dir("isles-states");
    if (cut.saveFile) test::writeText(dir.path / SaveFile, *cut.saveFile);
    const uint64_t end = std::min(last, cut.frame + Continued);
    std::map<uint64_t, uint64_t> hashes;
    std::optional<Machine> machine;
    const RunResult r = runHeadless(
        events, end, builtInData(), dir.path,
        [&](const Game& g, uint64_t frame) {
          hashes[frame] = stateHash(g.s);
          if (frame == end) machine = machineOf(g);
        },
        StateRun{&state, false});
    ASSERT_FALSE(hashes.empty());
    EXPECT_EQ(hashes.begin()->first, cut.frame) << "the continued run begins at the state's frame";
    for (const auto& [frame, hash] : hashes) {
      ASSERT_EQ(hash, straight.hashes.at(frame)) << "the state differs at frame " << frame;
    }
    const Moment& m = straight.moments.at(end);
    EXPECT_EQ(r.dump, m.dump);
    EXPECT_TRUE(r.picture.pixels == m.picture.pixels && r.picture.palette == m.picture.palette)
        << "the picture differs at frame " << end;
    EXPECT_TRUE(machine == m.machine) << "the machine or the game's memory differs at frame " << end;
  }
}

std::vector<ScriptEvent> modalEvents() { return parseInputScript(ModalScript, "modal").events; }

TEST(SaveStates, EveryCutOfTheModalScreensGoesOnAsTheRunStraightThrough) {
  const std::vector<ScriptEvent> events = modalEvents();
  const uint64_t last = defaultFrameLimit(events);
  const Straight straight = runStraight(events, last, 53);
  for (const char* s : {"name entry", "waiting for a key", "inventory", "question", "message", "pause", "battle",
                        "fade", "main loop"}) {
    EXPECT_EQ(straight.seen.count(s), 1u) << "the script no longer reaches: " << s;
  }
  expectEveryCutGoesOn(events, straight, last);
}

TEST(SaveStates, EveryCutOfTheWalkthroughGoesOnAsTheRunStraightThrough) {
  const std::vector<ScriptEvent> events = readInputScript(WalkthroughFile).events;
  const uint64_t last = defaultFrameLimit(events);
  const Straight straight = runStraight(events, last, 1009);
  for (const char* s : {"name entry", "conversation", "message", "fade", "aboard", "dark dungeon", "main loop"}) {
    EXPECT_EQ(straight.seen.count(s), 1u) << "the walkthrough no longer reaches: " << s;
  }
  expectEveryCutGoesOn(events, straight, last);
}

// The game's own save is the disk's: a replay writes nothing to it again, and reads what
// it read then, not what is there now.
TEST(SaveStates, AReplayNeitherWritesTheSaveAgainNorReadsItAfresh) {
  const std::vector<ScriptEvent> events = modalEvents();
  const uint64_t last = defaultFrameLimit(events);
  constexpr uint64_t AfterTheSave = 270, AfterTheLoad = 660;
  const Straight straight = runStraight(events, last, last, {AfterTheSave, AfterTheLoad});
  for (const uint64_t frame : {AfterTheSave, AfterTheLoad}) {
    SCOPED_TRACE("cut at frame " + std::to_string(frame));
    const auto cut =
        std::find_if(straight.cuts.begin(), straight.cuts.end(), [&](const Cut& c) { return c.frame == frame; });
    ASSERT_NE(cut, straight.cuts.end());
    ASSERT_TRUE(cut->saveFile.has_value()) << "the game has saved by then";
    const SavedState state = decodeState(cut->stateFile, owner());
    EXPECT_EQ(state.record.active.back().place, placeOf(Loop::Message));
    const test::TempDir dir("isles-states");  // empty: no save
    std::map<uint64_t, uint64_t> hashes;
    runHeadless(
        events, frame + 5, builtInData(), dir.path, [&](const Game& g, uint64_t f) { hashes[f] = stateHash(g.s); },
        StateRun{&state, false});
    for (const auto& [f, hash] : hashes) ASSERT_EQ(hash, straight.hashes.at(f)) << "at frame " << f;
    EXPECT_FALSE(fs::exists(dir.path / SaveFile));
  }
}

// A host that, at one retrace, asks for the run to go on from a state.
class LoadingHost final : public Host {
 public:
  LoadingHost(std::vector<ScriptEvent> events, uint64_t last, RetraceObserver observer, uint64_t at, SavedState state)
      : script_(std::move(events), last, std::move(observer)), at_(at), state_(std::move(state)) {}
  void connect(StateKeeper& keeper) { keeper_ = &keeper; }
  void retrace(Pc& pc, uint64_t frame) override {
    script_.retrace(pc, frame);
    if (frame == at_ && !asked_) {
      asked_ = true;
      keeper_->resume(state_);
    }
  }
  void resumed(Pc& pc) override { script_.resumed(pc); }

 private:
  HeadlessHost script_;
  StateKeeper* keeper_ = nullptr;
  uint64_t at_;
  SavedState state_;
  bool asked_ = false;
};

// A state that got past the checks but does not play back as it was taken (here: a loop
// said to begin at another time) leaves the run as it was, the reason told; from the
// command line such a state is refused.
TEST(SaveStates, AStateThatDoesNotPlayBackLeavesTheRunAsItWas) {
  const std::vector<ScriptEvent> events = readInputScript(WalkthroughFile).events;
  const test::TempDir one("isles-states");
  const RunResult cut = runHeadless(events, 400, builtInData(), one.path, {}, StateRun{nullptr, true});
  SavedState bad = *cut.saved;
  ASSERT_GE(bad.record.segments.size(), 2u);
  bad.record.segments.back().arrivedAt += 1;

  constexpr uint64_t AskedAt = 1000, Last = 1300;
  std::map<uint64_t, uint64_t> straight, loaded;
  const RunResult plain = runHeadless(events, Last, builtInData(), test::TempDir("isles-states").path,
                                      [&](const Game& g, uint64_t f) { straight[f] = stateHash(g.s); });
  const test::TempDir two("isles-states");
  const Game* game = nullptr;
  LoadingHost host(
      events, Last, [&](const Pc&, uint64_t f) { loaded[f] = stateHash(game->s); }, AskedAt, bad);
  StateKeeper keeper;
  keeper.connect(host);
  host.connect(keeper);
  Pc pc(keeper, two.path);
  Game g(pc, builtInData());
  game = &g;
  keeper.bind(pc, g, true);
  std::vector<std::string> told;
  playGame(g, &keeper, [&](std::string_view why) { told.emplace_back(why); });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("does not play back as it was taken"), std::string::npos) << told[0];
  EXPECT_EQ(loaded, straight) << "the run is not as it was";
  EXPECT_EQ(stateDump(g.s, pc), plain.dump);

  const test::TempDir dir("isles-states");
  EXPECT_THROW(runHeadless(events, Last, builtInData(), dir.path, {}, StateRun{&bad, false}), StateDiverged);
}

// The script's host, with the rewind key held from the retrace of frame `from` on, for
// `steps` retraces.
class RewindingHost final : public Host {
 public:
  RewindingHost(std::vector<ScriptEvent> events, uint64_t last, RetraceObserver observer, uint64_t from, uint64_t steps)
      : script_(std::move(events), last, std::move(observer)), from_(from), steps_(steps) {}
  void connect(StateKeeper& keeper) { keeper_ = &keeper; }
  void retrace(Pc& pc, uint64_t frame) override {
    script_.retrace(pc, frame);
    if (held_ == 0 && frame != from_) return;
    if (held_ == 0) reach = keeper_->rewindReach();
    if (held_ < steps_) {
      keeper_->rewindStep();
      ++held_;
    } else if (!releasedAt) {
      releasedAt = frame;
    }
  }
  void resumed(Pc& pc) override { script_.resumed(pc); }

  uint64_t reach = 0;                  // how far back the buffer went when the key was pressed
  std::optional<uint64_t> releasedAt;  // the first retrace played on after the key was let go

 private:
  HeadlessHost script_;
  StateKeeper* keeper_ = nullptr;
  uint64_t from_, steps_, held_ = 0;
};

struct Rewound {
  std::map<uint64_t, uint64_t> hashes;
  uint64_t reach = 0;
  uint64_t releasedAt = 0;
  nlohmann::ordered_json dump;
};

Rewound playRewinding(const std::vector<ScriptEvent>& events, uint64_t last, uint64_t from, uint64_t steps) {
  const test::TempDir dir("isles-rewind");
  Rewound out;
  const Game* game = nullptr;
  RewindingHost host(
      events, last, [&](const Pc&, uint64_t frame) { out.hashes[frame] = stateHash(game->s); }, from, steps);
  StateKeeper keeper;
  keeper.connect(host);
  host.connect(keeper);
  keeper.keepRewind(true);
  Pc pc(keeper, dir.path);
  Game g(pc, builtInData());
  game = &g;
  keeper.bind(pc, g, true);
  playGame(g, &keeper);
  out.reach = host.reach;
  out.releasedAt = host.releasedAt.value_or(0);
  out.dump = stateDump(g.s, pc);
  return out;
}

struct RewindCase {
  const char* name;
  uint64_t from;   // the frame the key is pressed at
  uint64_t steps;  // the retraces it is held for
};

void PrintTo(const RewindCase& c, std::ostream* os) {
  *os << c.name << ": held at frame " << c.from << " for " << c.steps << " retraces";
}

class Rewind : public ::testing::TestWithParam<RewindCase> {};

// Back in time at two frames a retrace (two seconds of play a second), at least 60 s back,
// and from where the key is let go the run goes on as one that was never rewound.
TEST_P(Rewind, ThenPlayingOnGoesOnAsTheRunNeverRewound) {
  const RewindCase& c = GetParam();
  const std::vector<ScriptEvent> events = readInputScript(WalkthroughFile).events;
  const uint64_t last = defaultFrameLimit(events);
  std::map<uint64_t, uint64_t> straight;
  const RunResult plain = runHeadless(events, last, builtInData(), test::TempDir("isles-rewind").path,
                                      [&](const Game& g, uint64_t frame) { straight[frame] = stateHash(g.s); });
  const Rewound r = playRewinding(events, last, c.from, c.steps);

  const uint64_t oldest = c.from - r.reach;
  EXPECT_GE(r.reach, std::min<uint64_t>(c.from, 60 * 70)) << "the buffer reaches back at least 60 s";
  const uint64_t expected =
      std::max<int64_t>(static_cast<int64_t>(c.from) - 2 * static_cast<int64_t>(c.steps), static_cast<int64_t>(oldest));
  EXPECT_NEAR(r.releasedAt, expected, 2) << "two frames back a retrace, down to the oldest kept";
  for (uint64_t f = r.releasedAt; f <= last; ++f) ASSERT_EQ(r.hashes.at(f), straight.at(f)) << "at frame " << f;
  EXPECT_EQ(r.dump, plain.dump);
}

const RewindCase RewindCases[] = {
    {"AFewSecondsBack", 9000, 300},
    {"PastTheOldestStateKept", 6000, 2300},
    {"IntoAConversation", 200, 60},
    {"InADarkDungeon", 6400, 100},
};

INSTANTIATE_TEST_SUITE_P(SaveStates, Rewind, ::testing::ValuesIn(RewindCases),
                         [](const ::testing::TestParamInfo<RewindCase>& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace isles
