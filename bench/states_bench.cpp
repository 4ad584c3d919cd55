// SPDX-License-Identifier: MIT
// isles_states_bench: the save states' figures that are measured inside the program, for
// scripts/run-bench (its states part), one JSON object a line:
//   - the game thread's part of F5 in the window (WindowStates::save: the state taken, the
//     picture and its thumbnail, the write handed to its thread), at moments of the script
//     from the name entry to its end, each many times: the median and the worst;
//   - the rewind buffer over the whole script (the window keeps one): the most it holds,
//     and how far back it reaches then;
//   - what keeping the running game costs a pass: the script in this process with the
//     keeper recording, and without it.
//
// usage: isles_states_bench SCRIPT
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_world.h"
#include "game/build_config.h"
#include "host/common/host_headless.h"
#include "host/common/input_script.h"
#include "host/common/play.h"
#include "host/common/state_file.h"
#include "host/common/state_keeper.h"
#include "host/window/window_states.h"
#include "support/temp_dir.h"

namespace isles::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int SavesAMoment = 200;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Saves {
  std::vector<double> medians;
  double worst = 0;
};

// F5's part on the game's thread at each of `moments`, as the window does it: at the
// retrace, from inside the host.
Saves timeSaves(const std::vector<ScriptEvent>& events, const std::set<uint64_t>& moments) {
  const test::TempDir dir("isles-states-bench");
  StateKeeper keeper;
  const StateOwner owner{ProgramVersion, benchData(), benchData().hash()};
  Saves out;
  {
    WindowStates slots(keeper, owner, dir.path / "states");
    HeadlessHost host(events, *moments.rbegin() + 1, [&](const Pc& pc, uint64_t frame) {
      if (moments.count(frame) == 0) return;
      std::vector<double> times;
      for (int i = 0; i < SavesAMoment; ++i) {
        const Clock::time_point start = Clock::now();
        slots.save(pc);
        times.push_back(microseconds(Clock::now() - start));
        if (i % 20 == 19) slots.finished();  // let the writes keep up, as they would
      }
      std::sort(times.begin(), times.end());
      out.medians.push_back(times[times.size() / 2]);
      out.worst = std::max(out.worst, times.back());
    });
    keeper.connect(host);
    Pc pc(keeper, dir.path);
    const auto game = std::make_unique<Game>(pc, benchData());
    keeper.bind(pc, *game, true);
    playGame(*game, &keeper);
  }  // the writes under way end here
  return out;
}

struct Rewind {
  size_t most = 0;
  uint64_t reach = 0;  // when it held the most
  uint64_t frames = 0;
};

Rewind measureRewind(const std::vector<ScriptEvent>& events) {
  const test::TempDir dir("isles-states-bench");
  StateKeeper keeper;
  Rewind out;
  HeadlessHost host(events, defaultFrameLimit(events), [&](const Pc&, uint64_t frame) {
    if (frame % 70 != 0) return;
    const size_t bytes = keeper.rewindBytes();
    if (bytes > out.most) {
      out.most = bytes;
      out.reach = keeper.rewindReach();
    }
  });
  keeper.connect(host);
  keeper.keepRewind(true);
  Pc pc(keeper, dir.path);
  const auto game = std::make_unique<Game>(pc, benchData());
  keeper.bind(pc, *game, true);
  playGame(*game, &keeper);
  out.frames = pc.frame().value_or(0);
  return out;
}

// Passes a second over the script, with the keeper recording or without one.
double passesPerSecond(const std::vector<ScriptEvent>& events, bool keeping) {
  const test::TempDir dir("isles-states-bench");
  HeadlessHost host(events, defaultFrameLimit(events));
  StateKeeper keeper;
  keeper.connect(host);
  Pc pc(keeping ? static_cast<Host&>(keeper) : host, dir.path);
  const auto game = std::make_unique<Game>(pc, benchData());
  if (keeping) keeper.bind(pc, *game, true);
  const Clock::time_point start = Clock::now();
  playGame(*game, keeping ? &keeper : nullptr);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(pc.frame().value_or(0)) / seconds;
}

}  // namespace
}  // namespace isles::bench

int main(int argc, char** argv) {
  using namespace isles;
  using namespace isles::bench;
  if (argc != 2) {
    std::cerr << "usage: isles_states_bench SCRIPT\n";
    return 2;
  }
  const std::vector<ScriptEvent> events = readInputScript(argv[1]).events;
  const uint64_t last = defaultFrameLimit(events);
  std::set<uint64_t> moments{5};
  for (uint64_t f = 150; f + 1 < last; f += std::max<uint64_t>(last / 8, 1)) moments.insert(f);
  moments.insert(last - 2);

  const Saves saves = timeSaves(events, moments);
  std::cout << "{\"part\": \"save\", \"moments\": " << saves.medians.size()
            << ", \"median_us\": " << *std::max_element(saves.medians.begin(), saves.medians.end())
            << ", \"worst_us\": " << saves.worst << "}\n";
  const Rewind rewind = measureRewind(events);
  std::cout << "{\"part\": \"rewind\", \"most_bytes\": " << rewind.most << ", \"reach_frames\": " << rewind.reach
            << ", \"frames\": " << rewind.frames << "}\n";
  double plain = 0, keeping = 0;
  for (int i = 0; i < 3; ++i) {
    plain = std::max(plain, passesPerSecond(events, false));
    keeping = std::max(keeping, passesPerSecond(events, true));
  }
  std::cout << "{\"part\": \"keeping\", \"plain_passes_per_second\": " << plain
            << ", \"keeping_passes_per_second\": " << keeping << "}\n";
  return 0;
}
